/*
 * Turns a decoded ServerEvent into the bytes of its payload. encode_event visits the variant, and
 * each alternative writes its fields in a fixed order into one BitWriter, whose buffer is handed
 * back at the end. The slot width and the base tick come from the arguments of encode_event and
 * are passed down, so nothing is kept between calls. Fields follow one another bit by bit with no
 * names or separators; a write that is moved or resized therefore shifts the meaning of all that
 * comes after it.
 */
#include "qm_proto/wire/testing/event_encoder.hpp"

#include <span>

#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_proto/json/record.hpp"

namespace qm::wire::encode {
namespace {

void bytes(BitWriter& w, std::span<const std::uint8_t> b) { w.write_bytes(b); }

// Puts out the raw bytes of the string with neither length nor terminator, so a caller has to
// write the length first. Size counts bytes, not characters.
void text(BitWriter& w, const std::string& s) {
    bytes(w, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

void align(BitWriter& w) {
    // Fills the last started byte with zero bits: with 3 bits used, 5 zeros follow. The test
    // against 0 matters, since on a byte boundary the sum would give 8 and add a whole empty byte.
    if (w.used_bits() != 0) w.write_bits(0, 8 - w.used_bits());
}

// Groups neighbouring entries with equal key_a and key_b into runs, so that the keys are sent once
// per run. Entries are not sorted first: a key pair that comes back later opens a new run. An
// empty list is just the base tick and the closing zero count.
void write_plant_states(BitWriter& w, const std::vector<PlantStateEntry>& entries, std::uint32_t base_tick) {
    w.write_bits(base_tick, 32);
    std::size_t i = 0;
    while (i < entries.size()) {
        std::size_t end = i + 1;
        // The run length travels in 16 bits, so a run is cut at 65535 entries. 70000 entries under
        // one key pair become a run of 65535 and one of 4465, both with the keys repeated.
        while (end < entries.size() && end - i < 65535 && entries[end].key_a == entries[i].key_a &&
               entries[end].key_b == entries[i].key_b) {
            ++end;
        }
        w.write_bits(end - i, 16);
        w.write_bits(entries[i].key_a, 32);
        w.write_bits(entries[i].key_b, 32);
        // This loop moves the outer index itself, so the while loop goes on at the first entry of
        // the next run.
        for (; i < end; ++i) {
            const auto& e = entries[i];
            w.write_bits(e.index, 16);
            w.write_bits(e.state, 8);
            w.write_bits(e.code, 3);
            // Unsigned subtraction wraps, which sorts out ticks ahead of the base without a test
            // of their own: base 100 and tick 103 give 4294967293, far above the short limit, and
            // the tick is sent whole.
            const std::uint32_t age = base_tick - e.tick;
            // 8191, the largest 13-bit value, is kept as the mark for a whole tick, so 8190 is the
            // largest age sent inline. With base 10000, tick 1810 goes out as age 8190, while tick
            // 1809 becomes 8191 followed by the 32-bit tick.
            if (age <= 8190) {
                w.write_bits(age, 13);
            } else {
                w.write_bits(8191, 13);
                w.write_bits(e.tick, 32);
            }
        }
    }
    // A count of zero ends the list. It can't be mistaken for a run, because a run holds at least
    // one entry.
    w.write_bits(0, 16);
}

// The byte after the stamp selects the form of the rest. Three forms put a fixed mark there (253,
// 254, 255) and States puts its plant_class there, so classes and marks share one range of values.
void write_chunk_plants(BitWriter& w, const event::ChunkPlants& e) {
    w.write_bits(e.key_a, 32);
    w.write_bits(e.key_b, 32);
    w.write_bits(e.variant, 8);
    w.write_bits(e.stamp, 32);
    std::visit(Overloaded{
                   [&](const chunk_plant::CrownHistory& h) {
                       w.write_bits(253, 8);
                       w.write_bits(h.entries.size(), 32);
                       for (const auto& c : h.entries) {
                           w.write_bits(c.stamp, 32);
                           w.write_bits(c.value, 16);
                           w.write_bits(c.byte, 8);
                       }
                   },
                   [&](const chunk_plant::States& s) {
                       w.write_bits(s.plant_class, 8);
                       // This is the number of states after the runs are expanded, not the number
                       // of bytes that follow. A reader has to count decoded states to find the
                       // end.
                       w.write_bits(s.states.size(), 16);
                       std::size_t i = 0;
                       while (i < s.states.size()) {
                           const std::uint8_t v = s.states[i];
                           // Just one byte value is run-length coded; the others stand for
                           // themselves. A lone kPlantRunByte still needs its length byte, or the
                           // next state would be taken for a length.
                           if (v != kPlantRunByte) {
                               w.write_bits(v, 8);
                               ++i;
                               continue;
                           }
                           // The length byte holds run - 1, so runs of 1 to 256 fit. 300 run bytes
                           // in a row go out as length bytes 255 (256 states) and 43 (44 states).
                           std::size_t run = 1;
                           while (i + run < s.states.size() && run < 256 && s.states[i + run] == kPlantRunByte) ++run;
                           w.write_bits(kPlantRunByte, 8);
                           w.write_bits(run - 1, 8);
                           i += run;
                       }
                   },
                   [&](const chunk_plant::Packed& p) {
                       w.write_bits(255, 8);
                       // No length is written; these bytes reach to the end of the payload, and
                       // the same holds for the tile cover below.
                       bytes(w, p.bytes);
                   },
                   [&](const chunk_plant::TileCover& t) {
                       w.write_bits(254, 8);
                       bytes(w, t.bytes);
                   },
               },
               e.content);
}

// The first byte is the form, 1 to 4, and is picked by the alternative held, so the numbers here
// have to change together with the reader.
void write_announcement(BitWriter& w, const Announcement& a) {
    std::visit(Overloaded{
                   [&](const announcement::Info& i) {
                       w.write_bits(1, 8);
                       write_short_text(w, i.text);
                   },
                   [&](const announcement::Warning& x) {
                       w.write_bits(2, 8);
                       write_short_text(w, x.text);
                   },
                   [&](const announcement::Countdown& c) {
                       w.write_bits(3, 8);
                       // The reason is shifted up by one on the wire: a reason with value 0 is
                       // sent as 1, which keeps 0 out of this byte for it.
                       w.write_bits(static_cast<std::uint32_t>(c.reason) + 1, 8);
                       w.write_bits(c.seconds, 32);
                       write_short_text(w, c.text);
                   },
                   [&](const announcement::Cleared&) {
                       w.write_bits(4, 8);
                       // This zero sits where Info and Warning have their text length, so a
                       // cleared announcement has the shape of one with an empty text.
                       w.write_bits(0, 8);
                   },
               },
               a.value);
}

// Writes the fixed fields, then a whole byte saying whether a place follows. Without a place the
// payload ends at that byte.
void write_progress(BitWriter& w, const event::Progress& p) {
    w.write_bits(p.word16, 16);
    w.write_bits(p.value_a, 64);
    w.write_bits(p.value_b, 64);
    w.write_bits(p.value_c, 64);
    w.write_bits(p.word32, 32);
    w.write_bits(p.place ? 1 : 0, 8);
    if (!p.place) return;
    w.write_bits(p.place->value64, 64);
    w.write_bits(p.place->byte, 8);
    w.write_bits(p.place->word16, 16);
    if (p.place->name) {
        // A zero length byte stands for no name. An empty string would give the same byte and come
        // back as none, so it is refused here instead of being changed silently.
        qm::check(!p.place->name->empty(), "a place name is none or 1 to 64 bytes");
        write_short_text(w, *p.place->name);
    } else {
        w.write_bits(0, 8);
    }
}

}  // namespace

// The variant index is used directly as the table index, so kServerEventKinds has to list its
// kinds in the order of the alternatives of ServerEvent. Adding or moving an alternative means
// changing both.
std::uint16_t event_kind(const ServerEvent& event) { return kServerEventKinds[event.index()]; }

// The slot takes width bits, not whole bytes, so the fields after it may start in the middle of a
// byte. encode_event passes the result of slot_width here, not the raw slot_bits.
void write_slot_spawn(BitWriter& w, const SlotSpawn& s, std::uint32_t width) {
    w.write_bits(s.slot, width);
    w.write_bits(s.entity_id, 64);
    w.write_bits(s.spawn_byte, 8);
    w.write_bits(s.spawn_word, 16);
}

// The flag takes a full byte, which makes the entry 9 bytes long and leaves the byte alignment of
// the list around it unchanged.
void write_flag_entry(BitWriter& w, const FlagEntry& e) {
    w.write_bits(e.key, 64);
    w.write_bits(e.flag ? 1 : 0, 8);
}

void write_tree_site_state(BitWriter& w, const TreeSiteState& s) {
    w.write_bits(s.site, 64);
    w.write_bits(s.value, 16);
    w.write_bits(s.stage, 8);
}

// The stamp comes ahead of the fields that write_flag_entry sends, giving 13 bytes per entry.
void write_timed_flag_entry(BitWriter& w, const TimedFlagEntry& e) {
    w.write_bits(e.stamp, 32);
    w.write_bits(e.key, 64);
    w.write_bits(e.flag ? 1 : 0, 8);
}

// Carries the fields of write_tree_site_state after a stamp, 15 bytes in all. It serves both the
// change list of SiteLists and the single TreeSiteUpdate.
void write_tree_site_change(BitWriter& w, const TreeSiteChange& c) {
    w.write_bits(c.stamp, 32);
    w.write_bits(c.site, 64);
    w.write_bits(c.value, 16);
    w.write_bits(c.stage, 8);
}

// Writes one mover in its shortest form. Identity, offsets and ticks have flag bits that tell the
// reader the width used, so the length varies from mover to mover; padding at the end brings the
// next one back to a byte boundary.
void write_litter_mover(BitWriter& w, const LitterMover& m, bool allow_relative_tick, std::uint32_t base_tick) {
    // The mask tells which of the 25 slots hold a value, and just those follow, lowest index
    // first. Slots 5, 0, 7 and then zeros give mask 5 (bits 0 and 2) and two 11-bit values. A zero
    // slot means absent.
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < 25; ++i) {
        if (m.slots[i] != 0) mask |= 1u << i;
    }
    w.write_bits(mask, 25);
    for (std::uint32_t i = 0; i < 25; ++i) {
        if (m.slots[i] != 0) w.write_bits(m.slots[i], 11);
    }
    // The top bit of mover_id is sent as a flag of its own, so that an id with it set can still
    // use the short form: 2^63 + 5 goes out as flag 1 and the value 5 in 24 bits.
    const std::uint64_t identity = m.mover_id & ~(std::uint64_t{1} << 63);
    // 16777215 is the largest identity that fits in 24 bits; from 16777216 on, the 63-bit form is
    // used.
    const bool long_form = identity >= (std::uint64_t{1} << 24);
    w.write_bool((m.mover_id >> 63) != 0);
    w.write_bool(long_form);
    w.write_bits(identity, long_form ? 63 : 24);
    const auto fits8 = [](std::int32_t v) { return v >= -128 && v <= 127; };
    // One flag covers both offsets, so a single large one widens the pair: 5 and 200 both take 32
    // bits.
    const bool wide = !fits8(m.offset_a) || !fits8(m.offset_b);
    w.write_bool(wide);
    // The cast keeps the two's complement pattern, and the narrow form needs its low 8 bits: -3 is
    // sent as 0xFD. The reader has to extend the sign.
    w.write_bits(static_cast<std::uint32_t>(m.offset_a), wide ? 32 : 8);
    w.write_bits(static_cast<std::uint32_t>(m.offset_b), wide ? 32 : 8);
    w.write_bits(m.word16, 16);
    w.write_bits(m.first_code, 3);
    w.write_bits(m.first_amount, 8);
    // The first tick as sent is end_tick - 2, also when the amount zeroes the stored tick.
    const std::uint32_t first = m.end_tick - 2;
    // Example: base 1000 and end_tick 990 give a first tick of 988 and a back-step of 12. A first
    // tick later than the base wraps to a huge value and so takes the whole form.
    const std::uint32_t back = base_tick - first;
    // The back-step has meaning just where the base tick was sent ahead of the movers. Kick
    // entries have no base, so they pass false here, and base_tick then has no effect on the
    // output.
    if (allow_relative_tick && back < 256) {
        w.write_bool(false);
        w.write_bits(back, 8);
    } else {
        w.write_bool(true);
        w.write_bits(first, 32);
    }
    // An amount of zero also means that no second part follows; second_code and second_tick are
    // then dropped.
    w.write_bits(m.second_amount, 8);
    if (m.second_amount != 0) {
        w.write_bits(m.second_code, 3);
        // This step counts back from the first tick, not from the base, so it works in kick
        // entries too. A second tick later than the first wraps and is sent whole.
        const std::uint32_t second_back = first - m.second_tick;
        // The flag bit selects the form here, so no 14-bit value has to be set aside as a mark and
        // 16383 is still a valid step.
        if (second_back < 16384) {
            w.write_bool(false);
            w.write_bits(second_back, 14);
        } else {
            w.write_bool(true);
            w.write_bits(m.second_tick, 32);
        }
    }
    align(w);
}

// The leading bits tell the forms apart: 1 is a mover, 0 0 is Plain and 0 1 is Aged. Each form
// ends on a byte boundary, so the entries of a list start aligned when the list does.
void write_litter_kick_entry(BitWriter& w, const LitterKickEntry& entry) {
    std::visit(Overloaded{
                   [&](const litter_kick::MoverEntry& m) {
                       w.write_bool(true);
                       write_litter_mover(w, m.mover, false, 0);
                   },
                   [&](const litter_kick::Plain& p) {
                       w.write_bool(false);
                       w.write_bool(false);
                       w.write_bool(p.flag_a);
                       w.write_bool(p.flag_b);
                       w.write_bits(p.word16, 16);
                       w.write_bits(p.code, 3);
                       w.write_bits(p.amount, 8);
                       w.write_bits(p.byte, 8);
                       w.write_bool(p.tick.has_value());
                       if (p.tick) w.write_bits(*p.tick, 32);
                       align(w);
                   },
                   [&](const litter_kick::Aged& a) {
                       w.write_bool(false);
                       w.write_bool(true);
                       w.write_bool(a.flag_a);
                       w.write_bool(a.flag_b);
                       w.write_bits(a.word16, 16);
                       w.write_bits(a.code, 3);
                       w.write_bits(a.amount, 8);
                       w.write_bool(a.flag_c);
                       if (const auto* age = std::get_if<litter_kick::Age>(&a.tick)) {
                           // 16383 in this 14-bit field announces a whole tick, so an age may go
                           // up to 16382. Without the check, an age of 16383 would make the reader
                           // take the next 32 bits for a tick.
                           qm::check(age->ticks < 16383, "an age is below 16383");
                           w.write_bits(age->ticks, 14);
                       } else {
                           w.write_bits(16383, 14);
                           w.write_bits(std::get<litter_kick::WholeTick>(a.tick).tick, 32);
                       }
                       align(w);
                   },
               },
               entry);
}

void write_combat_line(BitWriter& w, const CombatLine& line, std::uint32_t width) {
    namespace cd = combat_detail;
    // The reader learns the form of the detail from kind alone, while the visit below goes by the
    // alternative held. If they differed, the rest of the payload would be read with the wrong
    // layout.
    qm::check(line.detail.index() == line.kind, "combat line kind and detail agree");
    // A missing amount is written as 0xFFFF further down, so a real amount of that value would be
    // read back as none.
    qm::check(!line.amount || *line.amount != 0xFFFF, "0xFFFF is no amount");
    // Kind fills the low four bits, the actor forms two bits each above it. Kind 3 with actor
    // indexes 1 and 2 gives 3 + 16 + 128 = 147.
    w.write_bits(line.kind | line.actor_a.index() << 4 | line.actor_b.index() << 6, 8);
    for (const CombatActor* actor : {&line.actor_a, &line.actor_b}) {
        // A slot number follows only for an actor held as Slot, actor_a before actor_b. For other
        // forms the two index bits are all that is sent.
        if (const auto* s = std::get_if<combat_actor::Slot>(actor)) w.write_bits(s->slot, width);
    }
    w.write_bits(line.amount.value_or(0xFFFF), 16);
    const auto point = [&](const cd::Point& p) {
        for (std::int32_t v : p) w.write_bits(static_cast<std::uint32_t>(v), 32);
    };
    std::visit(Overloaded{
                   [&](const cd::Kind0& d) { w.write_bits(d.byte, 8); },
                   [&](const cd::Kind1& d) {
                       w.write_bits(d.value24, 24);
                       w.write_bits(d.byte, 8);
                       // Three flags share one byte, flag0 lowest: flag0 and flag2 set give 5.
                       w.write_bits((d.flag0 ? 1 : 0) | (d.flag1 ? 2 : 0) | (d.flag2 ? 4 : 0), 8);
                   },
                   [&](const cd::Kind3& d) { w.write_bits(d.value24, 24); },
                   [&](const cd::Kind4& d) {
                       w.write_bits(d.byte, 8);
                       w.write_bits(d.word_a, 16);
                       w.write_bits(d.word_b, 16);
                   },
                   [&](const cd::Kind5& d) { w.write_bits(d.byte, 8); },
                   [&](const cd::Kind6& d) {
                       w.write_bits(d.value24, 24);
                       w.write_bits(d.byte, 8);
                       w.write_bits(d.flag ? 1 : 0, 8);
                   },
                   [&](const cd::Kind7& d) {
                       w.write_bits(d.word16, 16);
                       w.write_bits(d.flag ? 1 : 0, 8);
                   },
                   [&](const cd::Kind10& d) {
                       w.write_bits(d.flag ? 1 : 0, 8);
                       point(d.point);
                       w.write_bits(d.word16, 16);
                       w.write_bits(d.byte_a, 8);
                       w.write_bits(d.angle, 16);
                       w.write_bits(d.byte_b, 8);
                       w.write_bits(d.byte_c, 8);
                   },
                   [&](const cd::Kind11& d) {
                       w.write_bits(d.byte_a, 8);
                       w.write_bits(d.byte_b, 8);
                   },
                   [&](const cd::Kind12& d) {
                       point(d.point);
                       w.write_bits(d.word16, 16);
                   },
                   [](const auto&) {},  // kinds without fields
               },
               line.detail);
}

void write_short_text(BitWriter& w, const std::string& s) {
    // The length goes out as one byte, so 256 or more can't be expressed. The check stands before
    // the first write, so nothing of a refused text gets into the writer.
    qm::check(s.size() <= 255, "a short text is at most 255 bytes");
    w.write_bits(s.size(), 8);
    text(w, s);
}

// The kind number is not part of the result; event_kind gives it for the frame around the payload.
// The base tick in options matters just for plant states and litter movers.
std::vector<std::uint8_t> encode_event(const ServerEvent& event, std::uint8_t slot_bits, const Options& options) {
    const std::uint32_t width = slot_width(slot_bits);
    BitWriter w;
    std::visit(
        Overloaded{
            [&](const event::Welcome& e) {
                qm::check(e.record != nullptr, "a welcome event holds its record");
                // The JSON text is the whole payload, with no length or terminator, so the reader
                // takes its size from the frame.
                const std::string text = json::write(*e.record);
                w.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            },
            [&](const event::Environment& e) {
                qm::check(e.record != nullptr, "an environment event holds its record");
                const std::string text = json::write(*e.record);
                w.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            },
            [&](const event::SlotChanges& e) {
                w.write_bits(e.tick, 32);
                // Despawned slots come before spawned ones. Both counts have a single byte, so
                // each list can hold at most 255 entries.
                w.write_bits(e.despawned.size(), 8);
                for (auto s : e.despawned) w.write_bits(s, width);
                w.write_bits(e.spawned.size(), 8);
                for (const auto& s : e.spawned) write_slot_spawn(w, s, width);
            },
            [&](const event::SlotRecord& e) {
                w.write_bits(e.slot, width);
                w.write_bits(e.word32, 32);
                // No count goes ahead of the words, so their number has to be known to the reader.
                for (auto v : e.words) w.write_bits(v, 16);
            },
            [&](const event::CombatLines& e) {
                w.write_bits(e.stamp, 32);
                w.write_bits(e.lines.size(), 8);
                for (const auto& line : e.lines) write_combat_line(w, line, width);
            },
            [&](const event::SlotName& e) {
                w.write_bits(e.slot, width);
                write_short_text(w, e.name);
            },
            [&](const event::SlotValue& e) {
                w.write_bits(e.slot, width);
                w.write_bits(e.word16, 16);
            },
            [&](const event::Progress& e) { write_progress(w, e); },
            [&](const event::SiteLists& e) {
                w.write_bits(e.stamp, 32);
                w.write_bits(e.scope, 64);
                // Four lists follow, each behind its own 32-bit count, which is sent for an empty
                // list too. With all four empty the payload is 28 bytes.
                w.write_bits(e.flags.size(), 32);
                for (const auto& x : e.flags) write_flag_entry(w, x);
                w.write_bits(e.tree_sites.size(), 32);
                for (const auto& x : e.tree_sites) write_tree_site_state(w, x);
                w.write_bits(e.timed_flags.size(), 32);
                for (const auto& x : e.timed_flags) write_timed_flag_entry(w, x);
                w.write_bits(e.tree_changes.size(), 32);
                for (const auto& x : e.tree_changes) write_tree_site_change(w, x);
            },
            [&](const event::TimedFlags& e) {
                w.write_bits(e.entries.size(), 32);
                for (const auto& x : e.entries) write_timed_flag_entry(w, x);
            },
            [&](const event::ChunkPlants& e) { write_chunk_plants(w, e); },
            [&](const event::TreeSiteUpdate& e) { write_tree_site_change(w, e.change); },
            [&](const event::ShortList& e) {
                w.write_bits(e.values.size(), 16);
                for (auto v : e.values) w.write_bits(v, 16);
            },
            [&](const event::SpecialEvents& e) {
                w.write_bits(e.events.size(), 8);
                for (const auto& s : e.events) {
                    write_short_text(w, s.name);
                    write_short_text(w, s.text);
                    write_short_text(w, s.place);
                    w.write_bits(static_cast<std::uint64_t>(s.start), 64);
                    w.write_bits(static_cast<std::uint64_t>(s.end), 64);
                }
            },
            [&](const event::DiscoveryGrid& e) {
                w.write_bits(e.grid.key_a, 32);
                w.write_bits(e.grid.key_b, 32);
                w.write_bits(e.grid.width, 16);
                w.write_bits(e.grid.height, 16);
                // The bits go out without a byte count; the width and height above are what the
                // reader has to size them.
                bytes(w, e.grid.bits);
            },
            [&](const event::DiscoveredCells& e) {
                w.write_bits(e.cells.size(), 16);
                // Cells are packed at 20 bits, so an odd number ends inside a byte: 3 cells take
                // 16 + 60 = 76 bits.
                for (auto c : e.cells) w.write_bits(c, 20);
            },
            [&](const event::StringNotice& e) { w.write_bits(e.code, 32); },
            [&](const event::Announcement& e) { write_announcement(w, e.announcement); },
            [&](const event::KeyedBlock& e) {
                w.write_bits(e.key, 64);
                w.write_bits(e.word32, 32);
                w.write_bits(e.value64, 64);
                // A single bit, not a byte as most flags in this function's helpers, so the two
                // fields after it are not byte-aligned.
                w.write_bool(e.flag);
                w.write_bits(e.word16, 16);
                w.write_bits(e.byte, 8);
            },
            [&](const event::KeyedWords& e) {
                w.write_bits(e.key, 64);
                w.write_bits(e.word32, 32);
                w.write_bits(e.word16, 16);
            },
            [&](const event::PlantStatesA& e) { write_plant_states(w, e.entries, options.base_tick); },
            [&](const event::PlantStatesB& e) { write_plant_states(w, e.entries, options.base_tick); },
            [&](const event::LitterMoversA& e) {
                w.write_bits(e.movers.size(), 16);
                // The movers' back-steps count from this tick, so the value written here and the
                // one passed to write_litter_mover have to be the same.
                w.write_bits(options.base_tick, 32);
                for (const auto& m : e.movers) write_litter_mover(w, m, true, options.base_tick);
            },
            [&](const event::LitterMoversB& e) {
                w.write_bits(e.movers.size(), 16);
                w.write_bits(options.base_tick, 32);
                for (const auto& m : e.movers) write_litter_mover(w, m, true, options.base_tick);
            },
            [&](const event::LitterKickList& e) {
                w.write_bits(e.entries.size(), 8);
                w.write_bits(e.header, 8);
                for (const auto& x : e.entries) write_litter_kick_entry(w, x);
            },
            [&](const event::TimedFlagUpdate& e) {
                w.write_bits(e.stamp, 32);
                w.write_bits(e.entry ? 1 : 0, 8);
                if (e.entry) write_timed_flag_entry(w, *e.entry);
            },
        },
        event);
    return std::move(w).take();
}

}  // namespace qm::wire::encode
