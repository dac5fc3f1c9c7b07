// Parse speed of the strict JSON layer on a 1 MiB document of records, beside RapidJSON's
// own DOM parse of the same text with UTF-8 validation and full precision (the baseline of
// each `ratio`).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_proto/json/reader.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/login/sign_in_payload.hpp"

namespace {

struct Spot {
    float x = 0;
    float y = 0;
};

// The fields cover several kinds of value: signed and unsigned integers of different widths, text,
// an optional, raw bytes, a nested record and a double. A change here must be matched in the
// Record specialisation below, which names each member by pointer, and in document(), which fills
// them.
struct Listing {
    std::int64_t id = 0;
    std::int64_t version = 0;
    std::uint32_t code = 0;
    std::string seller;
    std::int64_t price = 0;
    std::uint16_t quantity = 0;
    std::optional<std::string> note;
    std::vector<std::uint8_t> stamp;
    Spot spot;
    double ratio = 0;
};

}  // namespace

// The unnamed namespace is closed around these two specialisations because a template may only be
// specialised in a namespace that encloses it. Both must also come before the first read or write
// of a Listing, which would otherwise instantiate the primary template.
template <>
struct qm::json::Record<Spot> {
    static constexpr std::string_view name = "Spot";
    static constexpr auto fields = std::tuple{field("x", &Spot::x), field("y", &Spot::y)};
};

template <>
struct qm::json::Record<Listing> {
    static constexpr std::string_view name = "Listing";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("id", &Listing::id),       field("version", &Listing::version),
                   field("code", &Listing::code),   field("seller", &Listing::seller),
                   field("price", &Listing::price), field("quantity", &Listing::quantity),
                   field("note", &Listing::note),   field("stamp", &Listing::stamp),
                   field("spot", &Listing::spot),   field("ratio", &Listing::ratio)};
};

namespace {

// Builds the text on the first call and returns the same string afterwards, so the benchmarks that
// use it measure identical input. They fetch it before their timed loop, which keeps the building
// out of the result.
const std::string& document() {
    static const std::string text = [] {
        std::vector<Listing> listings;
        std::size_t size = 0;
        // The loop ends once the running size reaches 1 MiB, so the number of records follows from
        // their length and the total overshoots by less than one record.
        for (std::int64_t i = 0; size < (1u << 20); ++i) {
            Listing l;
            l.id = 1000000 + i * 37;
            l.version = i % 9;
            // Wraps below 5000: i = 384 gives 4992 and i = 385 gives 5005 % 5000 = 5.
            l.code = static_cast<std::uint32_t>(i * 13 % 5000);
            // The two escapes are one two-byte UTF-8 character, so every seller contains non-ASCII
            // text for validation to check. The space after \xA9 also matters, since a hex digit
            // there would be taken into the escape.
            l.seller = "Seller \xC3\xA9 number " + std::to_string(i);
            l.price = 125 + i * 1001;
            l.quantity = static_cast<std::uint16_t>(i % 200);
            // Only i = 0, 3, 6 and so on get a note; the others leave the optional empty. The
            // quotes and the tab have to be escaped in JSON, so these strings cannot be copied
            // through unchanged.
            if (i % 3 == 0) l.note = "a \"quoted\" note\twith escapes";
            for (int b = 0; b < 32; ++b)
                l.stamp.push_back(static_cast<std::uint8_t>((i * 31 + b * 7) & 0xFF));
            // Quarter steps are exact in binary and print short, while most thirds need many
            // digits, so both easy and long floats occur.
            l.spot = {static_cast<float>(i) * 0.25f, -static_cast<float>(i) / 3.0f};
            // The offset of 3 keeps the divisor above zero at i = 0, where the value is 1/3.
            l.ratio = 1.0 / static_cast<double>(i + 3);
            // The record is serialised here only to learn its length; the extra 1 stands for the
            // separator in the final array.
            size += qm::json::write(l).size() + 1;
            listings.push_back(std::move(l));
        }
        return qm::json::write(listings);
    }();
    return text;
}

constexpr unsigned kValidatedFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

// The baseline of both ratios. The Document is created and destroyed inside the call, so its
// allocation and release are part of the measured time.
void rapidjson_dom(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse<kValidatedFlags>(text.data(), text.size());
    benchmark::DoNotOptimize(doc);
}

void BM_QmParseDocument(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto doc = qm::json::parse(text);
        if (!doc) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Measured after the timed loop, so it does not affect the reported time. The value is the
    // baseline's time over ours: 4 ms for our parse against 2 ms for RapidJSON gives 0.5, and
    // above 1 ours is faster.
    state.counters["ratio"] = qm::bench::speed_ratio(
        [&] {
            auto doc = qm::json::parse(text);
            benchmark::DoNotOptimize(doc);
        },
        [&] { rapidjson_dom(text); });
}
BENCHMARK(BM_QmParseDocument)->Unit(benchmark::kMillisecond);

void BM_QmReadRecords(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        // Goes from text to typed records in one call, so the ratio sets filled structs against
        // RapidJSON's generic tree.
        auto records = qm::json::read<std::vector<Listing>>(text);
        if (!records) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["ratio"] = qm::bench::speed_ratio(
        [&] {
            auto records = qm::json::read<std::vector<Listing>>(text);
            benchmark::DoNotOptimize(records);
        },
        [&] { rapidjson_dom(text); });
}
BENCHMARK(BM_QmReadRecords)->Unit(benchmark::kMillisecond);

void BM_QmWriteRecords(benchmark::State& state) {
    const std::string& text = document();
    // The records are read back once, outside the loop, so only the writing is timed. A failed
    // read returns before *records is dereferenced.
    const auto records = qm::json::read<std::vector<Listing>>(text);
    if (!records) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        auto out = qm::json::write(*records);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_QmWriteRecords)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDom(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        rapidjson::Document doc;
        // Without template flags RapidJSON neither validates the encoding nor uses full-precision
        // number conversion. The difference from BM_RapidJsonDomValidated is the cost of those
        // two.
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDom)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDomValidated(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<kValidatedFlags>(text.data(), text.size());
        if (doc.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDomValidated)->Unit(benchmark::kMillisecond);

// The tokenizer alone with the layer's flags, in place on a copy as the layer works, for the
// share of the parse it takes.
void BM_RapidJsonTokenizer(benchmark::State& state) {
    const std::string& text = document();
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag |
        rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;
    for (auto _ : state) {
        // In-situ parsing decodes strings by overwriting its buffer, so each iteration needs a
        // fresh copy; reusing one would feed the next pass altered text. The time of the copy is
        // included.
        std::string copy = text;
        // This handler accepts every event and stores nothing, so no tree is built.
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::Reader reader;
        // The stream takes no length and stops at the terminating null, which std::string::data()
        // provides.
        rapidjson::InsituStringStream stream(copy.data());
        const bool ok = !reader.Parse<kFlags>(stream, handler).IsError();
        if (!ok) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonTokenizer)->Unit(benchmark::kMillisecond);

// A sign-in payload object of 100,000 members whose keys arrive in descending order.
void BM_SignInPayloadWideObject(benchmark::State& state) {
    std::string text = "{";
    // Adding 100000 gives every number six digits, from k199999 down to k100000, so text order and
    // numeric order agree and no key repeats. Each member takes 12 bytes, about 1.2 MB in all.
    for (int i = 99999; i >= 0; --i) text += "\"k" + std::to_string(100000 + i) + "\":0,";
    // Turns the comma left by the last member into the closing brace.
    text.back() = '}';
    // Parsed once before the loop, so only parse_payload is timed, although the byte rate below is
    // counted on the text. The document stays alive because each iteration reads from its root.
    const auto doc = qm::json::parse(text);
    if (!doc) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        auto payload = qm::sign_in_value::parse_payload(doc->root());
        if (!payload) state.SkipWithError("payload refused");
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SignInPayloadWideObject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
