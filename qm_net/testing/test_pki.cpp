/*
 * Makes certificates and keys by running certtool once for each key and once for each certificate,
 * every step leaving its files in one temporary folder. The order matters: a certificate needs its
 * own key first, and a leaf also needs the certificate and key of the root that signs it.
 * TestPki::create therefore makes the roots before the leaves and stops at the first step that
 * fails. The folder object moves along with the result, so the paths hold as long as the TestPki
 * does.
 */
#include "qm_net/testing/test_pki.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "qm_core/result.hpp"

extern char** environ;

namespace qm::net::testing {
namespace {

// Runs a program found through PATH and waits for it to end. Only a normal exit with status 0
// counts as success, so death by a signal is a failure too. args needs at least two entries, since
// the failure message quotes the second.
Result<void> run(std::vector<std::string> args) {
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or go away before the
    // spawn; the list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's output and errors to /dev/null, so they do not mix with the test's own
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself rather than setting errno.
    const int rv = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rv != 0) return std::unexpected(Failure::of("cannot start " + args[0]));
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected(Failure::of(args[0] + " " + args[1] + " failed"));
    }
    return {};
}

Result<void> make_key(const std::filesystem::path& key) {
    return run({"certtool", "--generate-privkey", "--key-type=ecdsa", "--curve=secp256r1", "--no-text",
                "--outfile=" + key.string()});
}

// Fills in cert and key, then makes the files behind them. The name "root-a" gives root-a.pem,
// root-a.key and root-a.cfg, and the subject "Test root-a". The "ca" and "cert_signing_key" lines
// are what entitle the certificate to issue leaves.
Result<void> make_root(const std::filesystem::path& dir, const std::string& name, std::filesystem::path& cert,
                       std::filesystem::path& key) {
    cert = dir / (name + ".pem");
    key = dir / (name + ".key");
    const auto tmpl = dir / (name + ".cfg");
    write_text(tmpl, "cn = \"Test " + name + "\"\nca\ncert_signing_key\ncrl_signing_key\nexpiration_days = 2\n");
    if (auto r = make_key(key); !r) return r;
    return run({"certtool", "--generate-self-signed", "--no-text", "--load-privkey=" + key.string(),
                "--template=" + tmpl.string(), "--outfile=" + cert.string()});
}

// Puts the host name in dns_name as well as in the subject, because TLS clients match hosts
// against the alternative names. The chain file holds the leaf alone, without its root.
Result<void> make_leaf(const std::filesystem::path& dir, const std::string& name, std::string_view dns,
                       const std::filesystem::path& ca_cert, const std::filesystem::path& ca_key, LeafFiles& out) {
    out.chain = dir / (name + ".pem");
    out.key = dir / (name + ".key");
    const auto tmpl = dir / (name + ".cfg");
    write_text(tmpl, "cn = \"" + std::string(dns) + "\"\ndns_name = \"" + std::string(dns) +
                         "\"\ntls_www_server\nsigning_key\nexpiration_days = 2\n");
    if (auto r = make_key(out.key); !r) return r;
    return run({"certtool", "--generate-certificate", "--no-text", "--load-privkey=" + out.key.string(),
                "--load-ca-certificate=" + ca_cert.string(), "--load-ca-privkey=" + ca_key.string(),
                "--template=" + tmpl.string(), "--outfile=" + out.chain.string()});
}

}  // namespace

// A file that cannot be opened reads as empty text.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Result<TestPki> TestPki::create() {
    TestPki pki;
    pki.folder = std::make_unique<qm::testing::TempFolder>();
    pki.dir = pki.folder->path();
    // These two keys are needed only to sign leaves below, so their paths are not kept in the
    // result.
    std::filesystem::path key_b;
    std::filesystem::path key_unpinned;
    QM_TRY_VOID(make_root(pki.dir, "root-a", pki.root_a, pki.root_a_key));
    QM_TRY_VOID(make_root(pki.dir, "root-b", pki.root_b, key_b));
    QM_TRY_VOID(make_root(pki.dir, "root-unpinned", pki.root_unpinned, key_unpinned));
    QM_TRY_VOID(make_leaf(pki.dir, "leaf-a", kServerName, pki.root_a, pki.root_a_key, pki.leaf_a));
    QM_TRY_VOID(make_leaf(pki.dir, "leaf-b", kServerName, pki.root_b, key_b, pki.leaf_b));
    // Same issuer as leaf-a and a different host name, so a client that accepts leaf-a and refuses
    // this one does so over the name.
    QM_TRY_VOID(make_leaf(pki.dir, "leaf-a-wrong", kWrongServerName, pki.root_a, pki.root_a_key,
                          pki.leaf_a_wrong_name));
    // The opposite case: the expected name under a root of its own.
    QM_TRY_VOID(make_leaf(pki.dir, "leaf-unpinned", kServerName, pki.root_unpinned, key_unpinned,
                          pki.leaf_unpinned));
    return pki;
}

}  // namespace qm::net::testing
