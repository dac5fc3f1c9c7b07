/*
 * Reads mail out of JSON that is already parsed, as when it sits inside a larger document. The
 * type asked of the shared helper alone decides what is accepted.
 */
#include "qm_proto/services/mail.hpp"

#include <utility>

#include "qm_core/result.hpp"

namespace qm {

namespace {

template <typename T>
std::expected<T, json::Fault> read(json::Value v) {
    T out{};
    // A fault returns here, so a half-filled record never reaches the caller.
    QM_TRY_VOID(json::read_value(v, out));
    return out;
}

}  // namespace

std::expected<std::vector<MailHeader>, json::Fault> MailHeader::deserialize_list(json::Value v) {
    return read<std::vector<MailHeader>>(v);
}

std::expected<MailHeader, json::Fault> MailHeader::deserialize(json::Value v) {
    return read<MailHeader>(v);
}

std::expected<std::optional<MailView>, json::Fault> MailView::deserialize(json::Value v) {
    return read<std::optional<MailView>>(v);
}

}  // namespace qm
