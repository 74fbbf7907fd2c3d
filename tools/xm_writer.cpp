/*
 * Serialises a Song into the bytes of an extended module. write checks the song against the
 * format's limits, then emits the fixed header and 256-entry order table, each pattern through
 * packPattern and each instrument through writeInstrument, in that order. Everything is appended
 * to one Bytes buffer that stores integers low byte first. Patterns and instruments each start
 * with a header giving their own size, so the sections have to follow one another exactly as
 * written.
 */
#include "tools/xm_writer.h"

#include <algorithm>
#include <stdexcept>

namespace xm {
namespace {

// Growable output buffer; multi-byte integers go low byte first, so u32(0x0104) gives 04 01 00 00.
class Bytes {
public:
    void u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Writes exactly width bytes: a longer string is cut, a shorter one padded with pad.
    void text(const std::string& s, std::size_t width, char pad)
    {
        for (std::size_t i = 0; i < width; ++i)
            data.push_back(static_cast<std::uint8_t>(i < s.size() ? s[i] : pad));
    }
    void zeros(std::size_t n) { data.insert(data.end(), n, 0); }
    std::vector<std::uint8_t> data;
};

// Appends a 9-byte pattern header (its length, packing type 0, row count, packed size) followed by
// the compressed cells.
void packPattern(Bytes& out, const Pattern& pattern, int channels)
{
    Bytes packed;
    for (const Cell& c : pattern.cells) {
        // A cell with all five fields nonzero is stored as five plain bytes; otherwise a byte with
        // bit 7 set flags which fields follow, so an empty cell costs one byte and note 49 with
        // instrument 1 costs three (0x83, 49, 1).
        const bool full = c.note && c.instrument && c.volume && c.effect && c.param;
        if (full) {
            packed.u8(c.note);
            packed.u8(c.instrument);
            packed.u8(c.volume);
            packed.u8(c.effect);
            packed.u8(c.param);
            continue;
        }
        unsigned mask = 0x80;
        if (c.note) mask |= 1;
        if (c.instrument) mask |= 2;
        if (c.volume) mask |= 4;
        if (c.effect) mask |= 8;
        if (c.param) mask |= 16;
        packed.u8(mask);
        if (c.note) packed.u8(c.note);
        if (c.instrument) packed.u8(c.instrument);
        if (c.volume) packed.u8(c.volume);
        if (c.effect) packed.u8(c.effect);
        if (c.param) packed.u8(c.param);
    }
    if (pattern.cells.size() != static_cast<std::size_t>(pattern.rows * channels))
        throw std::invalid_argument("pattern cell count does not match rows x channels");
    // The packed size must fit the 16-bit field written below.
    if (packed.data.size() > 0xFFFF)
        throw std::invalid_argument("packed pattern too large");
    out.u32(9);
    out.u8(0);
    out.u16(static_cast<unsigned>(pattern.rows));
    out.u16(static_cast<unsigned>(packed.data.size()));
    out.data.insert(out.data.end(), packed.data.begin(), packed.data.end());
}

void writeEnvelopePoints(Bytes& out, const Envelope& env)
{
    // Always 48 bytes, twelve points of two 16-bit values; unused points are zero and any past the
    // twelfth are not written.
    for (std::size_t i = 0; i < 12; ++i) {
        if (i < env.points.size()) {
            out.u16(env.points[i].first);
            out.u16(env.points[i].second);
        } else {
            out.u16(0);
            out.u16(0);
        }
    }
}

void writeInstrument(Bytes& out, const Instrument& ins)
{
    // Counted from this size field on; the fields below fill 241 bytes and the remaining 22 are
    // zero padding.
    constexpr std::uint32_t headerSize = 263;
    const std::size_t start = out.data.size();
    out.u32(headerSize);
    out.text(ins.name, 22, '\0');
    out.u8(0);
    if (ins.samples.size() > 16)
        throw std::invalid_argument("an instrument holds at most 16 samples");
    out.u16(static_cast<unsigned>(ins.samples.size()));
    // Size of each sample header, matching the 40 bytes the sample loop below writes.
    out.u32(40);
    for (std::uint8_t s : ins.keymap) {
        // The keymap is only checked against the samples when the instrument has some.
        if (!ins.samples.empty() && s >= ins.samples.size())
            throw std::invalid_argument("a note of " + ins.name + " names a sample it does not have");
        out.u8(s);
    }
    writeEnvelopePoints(out, ins.volumeEnvelope);
    // The panning envelope is written as twelve zero points.
    writeEnvelopePoints(out, Envelope{});
    out.u8(static_cast<unsigned>(ins.volumeEnvelope.points.size()));
    out.u8(0);
    const Envelope& env = ins.volumeEnvelope;
    // A negative index means unused: it is written as 0 and its flag bit below stays clear.
    out.u8(static_cast<unsigned>(std::max(env.sustain, 0)));
    out.u8(static_cast<unsigned>(std::max(env.loopStart, 0)));
    out.u8(static_cast<unsigned>(std::max(env.loopEnd, 0)));
    out.u8(0);
    out.u8(0);
    out.u8(0);
    // Bit 1 turns the envelope on when it has points, bit 2 enables sustain, bit 4 the loop, which
    // needs both loop points.
    unsigned type = 0;
    if (!env.points.empty()) type |= 1;
    if (env.sustain >= 0) type |= 2;
    if (env.loopStart >= 0 && env.loopEnd >= 0) type |= 4;
    out.u8(type);
    out.u8(0);
    out.u8(ins.vibratoType);
    out.u8(ins.vibratoSweep);
    out.u8(ins.vibratoDepth);
    out.u8(ins.vibratoRate);
    out.u16(ins.fadeout);
    out.zeros(start + headerSize - out.data.size());

    for (const Sample& s : ins.samples) {
        // Lengths and loop points are in bytes, so a 16-bit sample's are doubled: 100 values give
        // 200.
        const std::uint32_t bytes = s.eightBit ? 1 : 2;
        out.u32(static_cast<std::uint32_t>(s.data.size()) * bytes);
        out.u32(s.loopStart * bytes);
        out.u32(s.loopLength * bytes);
        out.u8(s.volume);
        out.u8(static_cast<std::uint8_t>(s.finetune));
        // The low bits hold the loop mode; 0x10 marks 16-bit data.
        out.u8(static_cast<unsigned>(s.loop) | (s.eightBit ? 0 : 0x10));
        out.u8(s.panning);
        out.u8(static_cast<std::uint8_t>(s.relativeNote));
        out.u8(0);
        out.text(s.name, 22, '\0');
    }
    // All sample data follows all of the instrument's sample headers, each value stored as its
    // difference from the one before, starting from 0.
    for (const Sample& s : ins.samples) {
        if (s.eightBit) {
            std::uint8_t previous = 0;
            for (std::int16_t v : s.data) {
                const auto byte = static_cast<std::uint8_t>(eightBitValue(v));
                out.u8(static_cast<std::uint8_t>(byte - previous));
                previous = byte;
            }
            continue;
        }
        std::int16_t previous = 0;
        for (std::int16_t v : s.data) {
            // Computed in unsigned 16 bits so the difference wraps instead of overflowing: 1000
            // then 900 are written as 1000 then 65436.
            out.u16(static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) - static_cast<std::uint16_t>(previous)));
            previous = v;
        }
    }
}

} // namespace

std::vector<std::uint8_t> write(const Song& song)
{
    if (song.orders.empty() || song.orders.size() > 256 || song.patterns.size() > 256 ||
        song.instruments.size() > 128 || song.channels < 1 || song.channels > 32)
        throw std::invalid_argument("song exceeds what the format can hold");
    Bytes out;
    out.text("Extended Module: ", 17, ' ');
    out.text(song.name, 20, ' ');
    out.u8(0x1A);
    out.text(song.tracker, 20, ' ');
    out.u16(0x0104);
    // Bytes from this field to the end of the order table: 4 + eight 16-bit fields + 256 = 276.
    out.u32(276);
    out.u16(static_cast<unsigned>(song.orders.size()));
    out.u16(static_cast<unsigned>(song.restart));
    out.u16(static_cast<unsigned>(song.channels));
    out.u16(static_cast<unsigned>(song.patterns.size()));
    out.u16(static_cast<unsigned>(song.instruments.size()));
    out.u16(1); // linear frequency table
    out.u16(static_cast<unsigned>(song.speed));
    out.u16(static_cast<unsigned>(song.bpm));
    // The order table is always 256 bytes, unused entries zero.
    for (std::size_t i = 0; i < 256; ++i)
        out.u8(i < song.orders.size() ? song.orders[i] : 0);
    for (const Pattern& p : song.patterns)
        packPattern(out, p, song.channels);
    for (const Instrument& ins : song.instruments)
        writeInstrument(out, ins);
    return out.data;
}

} // namespace xm
