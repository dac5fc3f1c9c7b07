# qm_check_web_domain(VALUE RESULT)
#
# Sets RESULT to an empty string when VALUE is a domain of lower-case DNS labels (1 to 63
# characters of a-z, 0-9 and "-", not beginning or ending with "-", at most 253 in all), and
# to the reason otherwise.
function(qm_check_web_domain value result)
  set(reason "")
  string(LENGTH "${value}" length)
  if(length EQUAL 0)
    set(reason "is empty")
  elseif(length GREATER 253)
    set(reason "is longer than 253 characters")
  elseif(value MATCHES "^\\.|\\.$|\\.\\.")
    set(reason "has an empty label")
  else()
    string(REPLACE "." ";" labels "${value}")
    foreach(label IN LISTS labels)
      string(LENGTH "${label}" label_length)
      if(label_length GREATER 63)
        set(reason "has a label longer than 63 characters")
      elseif(NOT label MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?$")
        set(reason "has a label that is not lower-case letters, digits and inner hyphens: \"${label}\"")
      endif()
    endforeach()
  endif()
  set(${result} "${reason}" PARENT_SCOPE)
endfunction()

# The game's web domain: the only relying party the passkey worker accepts and the parent
# domain of the origins it accepts. Checked before anything else is configured.
set(QM_GAME_WEB_DOMAIN "example.org" CACHE STRING "The game's web domain (passkey relying party)")
qm_check_web_domain("${QM_GAME_WEB_DOMAIN}" qm_web_domain_fault)
if(NOT qm_web_domain_fault STREQUAL "")
  message(FATAL_ERROR "QM_GAME_WEB_DOMAIN \"${QM_GAME_WEB_DOMAIN}\" ${qm_web_domain_fault}")
endif()
