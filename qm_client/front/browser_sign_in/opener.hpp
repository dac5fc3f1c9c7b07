#pragma once

// The desktop's browser opener: hands a completed sign-in address to the desktop's URL
// opener program (`xdg-open`, looked up on PATH) as its one argument, never through a shell.
//
// While the program runs, its command line, the flow's state included, can be read by other
// local users of the machine in the process list. That is acceptable only while the browser
// flow stays switched off; before it is offered the state has to travel another way.

#include <string_view>

namespace qm::browser_sign_in {

// Whether the opener program was started for the address. Only an address that
// `url_with_port` made (an https address with its port appended) is passed on; any other
// starts nothing. The program is reaped on a thread of its own.
bool open_system_browser(std::string_view address);

}  // namespace qm::browser_sign_in
