// test-labels: quic
#include "qm_net/tls/pem.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qm_core/result.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace qm::net {
namespace {

using testing::read_text;
using testing::write_text;

// The same PEM certificate with its base64 body wrapped at another width.
std::string rewrap(const std::string& pem, std::size_t width) {
    // Takes the text between the first begin line and the first end line, so the input must hold a
    // certificate section. Sections before or after that one are left out of the result.
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    const auto b = pem.find(begin);
    const auto e = pem.find(end);
    std::string body;
    // Dropping the old line breaks leaves one run of base64, so the new width alone decides where
    // lines end.
    for (char c : pem.substr(b + begin.size(), e - b - begin.size())) {
        if (c != '\n' && c != '\r') body.push_back(c);
    }
    std::string out = begin + "\n";
    // substr stops at the end of the body, so the last line may be short: 100 characters at width
    // 40 give lines of 40, 40 and 20. The width must be above zero or i would not advance.
    for (std::size_t i = 0; i < body.size(); i += width) out += body.substr(i, width) + "\n";
    return out + end + "\n";
}

// Makes a new test PKI for each test and keeps the PEM texts of both roots and one key, from which
// the tests glue together their own files.
class PemTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = testing::TestPki::create();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may
        // dereference pki_ without checking it.
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
        root_a_ = read_text(pki_->root_a);
        root_b_ = read_text(pki_->root_b);
        key_ = read_text(pki_->root_a_key);
    }

    // Puts the file in the PKI's folder. The table tests write every row to the same name, so they
    // need write_text to replace the previous content.
    std::filesystem::path file(const std::string& name, const std::string& text) {
        const auto path = pki_->dir / name;
        write_text(path, text);
        return path;
    }

    // Goes through the reader under test, so expected values are its own decoding of a plain
    // one-certificate file. The check is not an ASSERT because GoogleTest's fatal assertions work
    // only in functions returning void.
    Certificate der_of(const std::filesystem::path& path) {
        auto list = read_pem_certificates(path);
        qm::check(list.has_value() && list->size() == 1, "one certificate");
        return (*list)[0];
    }

    std::optional<testing::TestPki> pki_;
    std::string root_a_;
    std::string root_b_;
    std::string key_;
};

TEST_F(PemTest, YieldsEveryCertificateSectionInFileOrder) {
    const Certificate a = der_of(pki_->root_a);
    const Certificate b = der_of(pki_->root_b);
    // Without these two checks, a reader that gave empty or identical bytes for both roots could
    // still match the expected lists below.
    ASSERT_FALSE(a.empty());
    ASSERT_NE(a, b);
    struct Case {
        const char* name;
        std::string text;
        std::vector<Certificate> expected;
    };
    std::string crlf;
    for (char c : root_a_) {
        // The carriage return goes in before its newline, so each "\n" becomes "\r\n".
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    // The expected values are DER bytes, so differences in wrapping, line ends and surrounding
    // text must all be gone after decoding.
    const Case cases[] = {
        {"a key section, then one certificate", key_ + root_a_, {a}},
        {"two certificates", root_a_ + root_b_, {a, b}},
        {"text around the sections", "Issuer: test\n" + root_b_ + "trailing words\n", {b}},
        {"another wrapping width", rewrap(root_a_, 40), {a}},
        {"CRLF line ends", crlf, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = read_pem_certificates(file("case.pem", c.text));
        ASSERT_TRUE(got.has_value()) << got.error().full_text();
        EXPECT_EQ(*got, c.expected);
    }
}

// Separates two outcomes: a file with no certificate section gets the fixed text, while a section
// that was begun but is broken gets another error. In the last row a good certificate comes first,
// and the whole file must still fail rather than yield that one.
TEST_F(PemTest, RefusesFilesWithoutCertificatesAndMalformedSections) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // empty: any reader text other than the no-certificate one
    };
    const Case cases[] = {
        {"empty file", "", std::string(kNoPemCertificates)},
        {"plain text", "these are not the roots you are looking for\n", std::string(kNoPemCertificates)},
        {"only a private key", key_, std::string(kNoPemCertificates)},
        {"garbage bytes", std::string("\x01\x02\xff\xfe garbage", 12), std::string(kNoPemCertificates)},
        {"missing end line", "-----BEGIN CERTIFICATE-----\nMIIB\n", ""},
        {"body that does not decode", root_a_ + "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = read_pem_certificates(file("case.pem", c.text));
        ASSERT_FALSE(got.has_value());
        // The wording for broken sections is left open; it only has to exist and differ from the
        // no-certificate text.
        if (c.expected.empty()) {
            EXPECT_NE(got.error().text, kNoPemCertificates);
            EXPECT_FALSE(got.error().text.empty());
        } else {
            EXPECT_EQ(got.error().text, c.expected);
        }
    }
}

// Both rows share the same outer text, so only the cause tells a missing file from a folder.
TEST_F(PemTest, UnreadableFilesKeepTheSystemErrorAsCause) {
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::errc error;
    };
    const Case cases[] = {
        {"missing file", pki_->dir / "absent.pem", std::errc::no_such_file_or_directory},
        {"a folder", pki_->dir, std::errc::is_a_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = read_pem_certificates(c.path);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text, kReadCertificateFile);
        // Fatal, because the next lines dereference the cause.
        ASSERT_NE(got.error().cause, nullptr);
        // The expected message is built from the error code at run time, so the test does not fix
        // the system's wording.
        EXPECT_EQ(got.error().cause->text, std::make_error_code(c.error).message());
        EXPECT_EQ(got.error().full_text(), std::string(kReadCertificateFile) + ": " + got.error().cause->text);
    }
}

TEST_F(PemTest, PinnedConfigurationsRefuseTheSameRootTwice) {
    const Certificate a = der_of(pki_->root_a);
    // The same root in a second file, wrapped differently and with a key section before it.
    const Certificate a_again = der_of(file("again.pem", key_ + rewrap(root_a_, 52)));
    // Both functions have the same signature, so one loop over their addresses covers them. The
    // refusal comes from the DER comparison in pinned_config, before any configuration is built.
    for (auto make : {&login_tls_config, &world_tls_config}) {
        auto config = make(a, a_again);
        ASSERT_FALSE(config.has_value());
        EXPECT_EQ(config.error().text, kRootsMustDiffer);
    }
}

// The values are written out instead of taken from kLoginTransport and kWorldTransport, so a
// change to either constant fails here until it is repeated on purpose.
TEST_F(PemTest, PinnedConfigurationsCarryTheirProtocolAndTransport) {
    const Certificate a = der_of(pki_->root_a);
    const Certificate b = der_of(pki_->root_b);
    auto login = login_tls_config(a, b);
    ASSERT_TRUE(login.has_value()) << login.error().full_text();
    EXPECT_EQ((*login)->alpn, "quillmoor-login/3");
    const TransportSettings& l = (*login)->transport;
    EXPECT_EQ(l.max_idle_timeout, std::chrono::seconds(10));
    EXPECT_EQ(l.keep_alive_interval, std::chrono::seconds(3));
    EXPECT_EQ(l.max_remote_bidi_streams, 8u);
    EXPECT_EQ(l.max_remote_uni_streams, 0u);
    EXPECT_EQ(l.stream_receive_window, 0x100004u);
    // Eight full stream windows: 8 * 0x100004 = 0x800020.
    EXPECT_EQ(l.connection_receive_window, 0x800020u);
    EXPECT_FALSE(l.connection_send_window.has_value());
    EXPECT_FALSE(l.datagram_receive_buffer.has_value());
    EXPECT_FALSE(l.datagram_send_buffer.has_value());

    auto world = world_tls_config(a, b);
    ASSERT_TRUE(world.has_value()) << world.error().full_text();
    EXPECT_EQ((*world)->alpn, "quillmoor-world/1");
    const TransportSettings& w = (*world)->transport;
    EXPECT_EQ(w.max_idle_timeout, std::chrono::seconds(15));
    EXPECT_EQ(w.keep_alive_interval, std::chrono::milliseconds(1500));
    // Unlike login, the world configuration leaves the server no streams of its own to open, of
    // either kind.
    EXPECT_EQ(w.max_remote_bidi_streams, 0u);
    EXPECT_EQ(w.max_remote_uni_streams, 0u);
    EXPECT_EQ(w.stream_receive_window, 0x1000006u);
    // Two full stream windows: 2 * 0x1000006 = 0x200000C.
    EXPECT_EQ(w.connection_receive_window, 0x200000Cu);
    // This field and the two datagram buffers are optionals. An empty optional never equals a
    // number, so these checks also prove that the values are set.
    EXPECT_EQ(w.connection_send_window, 0x2000000u);
    EXPECT_EQ(w.datagram_receive_buffer, 262'144u);
    EXPECT_EQ(w.datagram_send_buffer, 8'800u);
}

TEST_F(PemTest, APinThatIsNoCertificateIsRefusedByTheTlsLibrary) {
    const Certificate a = der_of(pki_->root_a);
    const Certificate junk = {0x30, 0x03, 0x02, 0x01, 0x01};
    auto config = login_tls_config(junk, a);
    // The junk bytes differ from the real root and so pass the equality check in pinned_config;
    // the failure has to come from make_client_config, which the next check confirms by its text.
    ASSERT_FALSE(config.has_value());
    EXPECT_NE(config.error().text, kRootsMustDiffer);
    EXPECT_FALSE(config.error().text.empty());
}

}  // namespace
}  // namespace qm::net
