#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "qm_net/failure.hpp"

namespace qm::net {

// The DER bytes of one X.509 certificate.
using Certificate = std::vector<std::uint8_t>;
// The certificates of one PEM file, in file order.
using CertificateList = std::vector<Certificate>;

inline constexpr std::string_view kReadCertificateFile = "read certificate file";
inline constexpr std::string_view kNoPemCertificates = "certificate file has no PEM certificates";

// Every "CERTIFICATE" section of the file, decoded; other sections are skipped. The count is
// the caller's to check.
Result<CertificateList> read_pem_certificates(const std::filesystem::path& path);

// The same walk over text already in memory.
Result<CertificateList> parse_pem_certificates(std::string_view text);

}  // namespace qm::net
