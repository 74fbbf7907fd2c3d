/*
 * Reads a SoundFont 2 file into memory and answers, for a preset and a key, which sample plays and
 * how. The constructor optionally checks the file's SHA-256, walks the RIFF chunks to find the
 * sample data and the preset, instrument and sample tables, and turns each header's run of bags
 * into zones of generators. note() finds the preset, its first zone holding the key, the
 * instrument that zone names and that instrument's first zone holding the key; build() then cuts
 * the sample out and works out its loop and tuning.
 */
#include "tools/soundfont.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sf2 {
namespace {

// ---- SHA-256 (FIPS 180-4), to tell the one soundfont the music was made from
class Sha256 {
public:
    // Bytes gather into 64-byte blocks; each full block is compressed at once, so only a partial
    // block waits in block_.
    void add(const std::uint8_t* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            block_[used_++] = bytes[i];
            if (used_ == 64) {
                compress();
                used_ = 0;
            }
        }
        length_ += size;
    }
    // hex() appends the padding and bit length to the message itself, so call it once, after the
    // last add(). The length is taken first because add() counts padding too; 0x80 and zeros fill
    // to byte 56, and 8 big-endian length bytes complete the block.
    std::string hex()
    {
        const std::uint64_t bits = length_ * 8;
        const std::uint8_t one = 0x80, zero = 0;
        add(&one, 1);
        while (used_ != 56)
            add(&zero, 1);
        for (int i = 7; i >= 0; --i) {
            const auto b = static_cast<std::uint8_t>(bits >> (8 * i));
            add(&b, 1);
        }
        std::string out;
        char digits[9];
        for (std::uint32_t h : state_) {
            std::snprintf(digits, sizeof digits, "%08x", h);
            out += digits;
        }
        return out;
    }

private:
    static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void compress()
    {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        // The message schedule: the block's 16 big-endian words, extended to 64.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(block_[4 * i]) << 24 |
                   static_cast<std::uint32_t>(block_[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(block_[4 * i + 2]) << 8 | block_[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t v[8];
        std::memcpy(v, state_, sizeof v);
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
            const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
            const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
            const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            // Shifting the eight working words down one place moves a–g into b–h; then e gains t1
            // and a becomes t1 + s0 + maj.
            std::memmove(v + 1, v, 7 * sizeof v[0]);
            v[4] += t1;
            v[0] = t1 + s0 + maj;
        }
        for (int i = 0; i < 8; ++i)
            state_[i] += v[i];
    }
    std::uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block_[64] = {};
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};

// Generator numbers.
enum : std::uint16_t {
    startOffset = 0,
    endOffset = 1,
    loopStartOffset = 2,
    loopEndOffset = 3,
    startCoarse = 4,
    endCoarse = 12,
    instrument = 41,
    keyRange = 43,
    velocityRange = 44,
    loopStartCoarse = 45,
    loopEndCoarse = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleId = 53,
    sampleModes = 54,
    rootKeyOverride = 58
};

// A bounded cursor over a span of the bytes: every read checks it stays before end_ and throws
// otherwise, so a chunk size running past its span surfaces as an exception.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) : b_(bytes), at_(from), end_(to) {}
    bool done() const { return at_ >= end_; }
    std::size_t at() const { return at_; }
    void need(std::size_t n) const
    {
        if (at_ + n > end_)
            throw std::runtime_error("the file ends inside a chunk");
    }
    // Reads a little-endian unsigned integer of 1 to 4 bytes.
    std::uint32_t u(int bytes)
    {
        need(static_cast<std::size_t>(bytes));
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(b_[at_++]) << (8 * i);
        return v;
    }
    std::string text(std::size_t n)
    {
        need(n);
        std::string s(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        // Names are fixed-width fields padded with NULs, cut at the first one.
        return s.substr(0, s.find('\0'));
    }
    void skip(std::size_t n)
    {
        need(n);
        at_ += n;
    }

private:
    const std::vector<std::uint8_t>& b_;
    std::size_t at_, end_;
};

// The low byte is the inclusive low bound and the high byte the high bound: 0x3C24 holds 36 to 60,
// so key 48 passes.
bool inRange(std::int16_t amount, int value)
{
    const auto bits = static_cast<std::uint16_t>(amount);
    return value >= (bits & 0xFF) && value <= (bits >> 8);
}

} // namespace

SoundFont::SoundFont(const std::string& path, const std::string& expectedSha256)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty expected hash skips the check.
    if (!expectedSha256.empty()) {
        Sha256 hash;
        hash.add(bytes.data(), bytes.size());
        if (const std::string found = hash.hex(); found != expectedSha256)
            throw std::runtime_error(path + " is not the soundfont expected (SHA-256 " + found + ", expected " +
                                     expectedSha256 + ")");
    }

    Reader file(bytes, 0, bytes.size());
    if (file.text(4) != "RIFF")
        throw std::runtime_error(path + " is not a RIFF file");
    const std::uint32_t riffSize = file.u(4);
    if (file.text(4) != "sfbk")
        throw std::runtime_error(path + " is not a soundfont");
    // The RIFF size counts from after itself, so the form ends 8 bytes past it; the end is clamped
    // to the bytes read.
    Reader riff(bytes, file.at(), std::min<std::size_t>(bytes.size(), 8u + riffSize));

    // Chunk name -> (offset, size) inside the LISTs this reader needs.
    struct Span {
        std::size_t at = 0, size = 0;
        bool found = false;
    };
    Span smpl, phdr, pbag, pgen, inst, ibag, igen, shdr;
    while (!riff.done()) {
        const std::string id = riff.text(4);
        const std::uint32_t size = riff.u(4);
        if (id != "LIST") {
            // Chunks are padded to an even length, so an odd size is followed by one pad byte.
            riff.skip(size + (size & 1));
            continue;
        }
        // The list's data starts after its 4-byte type, which is not checked.
        Reader list(bytes, riff.at() + 4, riff.at() + size);
        riff.skip(size + (size & 1));
        while (!list.done()) {
            const std::string sub = list.text(4);
            const std::uint32_t subSize = list.u(4);
            const Span span{list.at(), subSize, true};
            // A later sub-chunk of the same name replaces an earlier one.
            for (auto [name, target] : {std::pair{"smpl", &smpl}, {"phdr", &phdr}, {"pbag", &pbag}, {"pgen", &pgen},
                                        {"inst", &inst}, {"ibag", &ibag}, {"igen", &igen}, {"shdr", &shdr}})
                if (sub == name)
                    *target = span;
            list.skip(subSize + (subSize & 1));
        }
    }
    for (const Span* s : {&smpl, &phdr, &pbag, &pgen, &inst, &ibag, &igen, &shdr})
        if (!s->found)
            throw std::runtime_error(path + " lacks a chunk a soundfont must have");

    // Samples are 16-bit little-endian; an odd trailing byte is dropped.
    samples_.resize(smpl.size / 2);
    for (std::size_t i = 0; i < samples_.size(); ++i)
        samples_[i] = static_cast<std::int16_t>(bytes[smpl.at + 2 * i] | bytes[smpl.at + 2 * i + 1] << 8);

    // Bags and generators, then the headers that own runs of bags.
    auto readBags = [&](const Span& s) {
        std::vector<std::uint16_t> firstGenerator;
        Reader r(bytes, s.at, s.at + s.size);
        while (!r.done()) {
            // Each bag is a generator index and a modulator index; only the first is kept.
            firstGenerator.push_back(static_cast<std::uint16_t>(r.u(2)));
            r.u(2);
        }
        return firstGenerator;
    };
    auto readGenerators = [&](const Span& s) {
        std::vector<Generator> out;
        Reader r(bytes, s.at, s.at + s.size);
        while (!r.done()) {
            const auto op = static_cast<std::uint16_t>(r.u(2));
            out.push_back({op, static_cast<std::int16_t>(r.u(2))});
        }
        return out;
    };
    // Preset records are 38 bytes (name, program, bank, first bag, 12 skipped), instrument records
    // 22 (name, first bag). terminal is the generator closing a zone that names something:
    // instrument for presets, sampleId for instruments.
    auto readHeaders = [&](const Span& s, bool isPreset, std::uint16_t terminal) {
        const std::vector<std::uint16_t> bags = readBags(isPreset ? pbag : ibag);
        const std::vector<Generator> gens = readGenerators(isPreset ? pgen : igen);
        std::vector<Header> headers;
        std::vector<std::uint16_t> firstBag;
        Reader r(bytes, s.at, s.at + s.size);
        while (!r.done()) {
            Header h;
            h.name = r.text(20);
            if (isPreset) {
                h.program = static_cast<std::uint16_t>(r.u(2));
                h.bank = static_cast<std::uint16_t>(r.u(2));
            }
            firstBag.push_back(static_cast<std::uint16_t>(r.u(2)));
            if (isPreset)
                r.skip(12);
            headers.push_back(std::move(h));
        }
        if (headers.empty())
            throw std::runtime_error(path + " has an empty header list");
        // The last record only supplies firstBag[i + 1] for the last real header, so it stays in
        // firstBag but leaves headers.
        headers.pop_back(); // the terminal record
        for (std::size_t i = 0; i < headers.size(); ++i)
            for (std::size_t bag = firstBag[i]; bag < firstBag[i + 1]; ++bag) {
                // bags[bag + 1] bounds this bag's generators, so the next bag must exist and the
                // indexes must rise within the generator list.
                if (bag + 1 >= bags.size() || bags[bag + 1] > gens.size() || bags[bag] > bags[bag + 1])
                    throw std::runtime_error(path + " has a zone outside its generator list");
                Zone z;
                z.generators.assign(gens.begin() + bags[bag], gens.begin() + bags[bag + 1]);
                // A zone not ending in the terminal is global: kept, flagged and at index 0 only
                // as a header's first zone, dropped elsewhere. So every other kept zone is
                // non-empty and ends in the terminal.
                const bool global = z.generators.empty() || z.generators.back().op != terminal;
                if (global && bag == firstBag[i])
                    headers[i].global = true;
                if (!global || bag == firstBag[i])
                    headers[i].zones.push_back(std::move(z));
            }
        return headers;
    };
    presets_ = readHeaders(phdr, true, instrument);
    instruments_ = readHeaders(inst, false, sampleId);

    // Each 46-byte record: name, five 32-bit fields, root key, signed cent correction, 4 bytes
    // skipped. Every record is read, the last included.
    Reader r(bytes, shdr.at, shdr.at + shdr.size);
    while (!r.done()) {
        SampleHeader h;
        h.name = r.text(20);
        h.start = r.u(4);
        h.end = r.u(4);
        h.loopStart = r.u(4);
        h.loopEnd = r.u(4);
        h.rate = r.u(4);
        h.rootKey = static_cast<std::uint8_t>(r.u(1));
        h.correction = static_cast<std::int8_t>(r.u(1));
        r.skip(4);
        sampleHeaders_.push_back(std::move(h));
    }
}

// The first preset in file order with this bank and program.
const SoundFont::Header& SoundFont::preset(int bank, int program) const
{
    for (const Header& h : presets_)
        if (h.bank == bank && h.program == program)
            return h;
    throw std::runtime_error("no preset " + std::to_string(bank) + ":" + std::to_string(program));
}

Note SoundFont::note(int bank, int program, int key) const
{
    // Velocity is fixed, so a zone counts only if its velocity range holds 100.
    constexpr int velocity = 100;
    // Every zone of `h` whose ranges hold the key, as the generators in force
    // there (the global zone's, overridden by the zone's own).
    auto matching = [&](const Header& h, std::uint16_t terminal) {
        std::vector<Found> out;
        // The global zone only lends its generators; every zone scanned here ends in the terminal,
        // so back() is defined.
        for (std::size_t i = h.global ? 1 : 0; i < h.zones.size(); ++i) {
            const Zone& z = h.zones[i];
            bool holds = z.generators.back().op == terminal;
            for (const Generator& g : z.generators)
                if ((g.op == keyRange && !inRange(g.amount, key)) ||
                    (g.op == velocityRange && !inRange(g.amount, velocity)))
                    holds = false;
            if (!holds)
                continue;
            Found f;
            // The global zone's values go in first and the zone's own second, so the zone's win;
            // ops of 64 or more are ignored.
            for (const Zone* source : {h.global ? &h.zones[0] : nullptr, &z})
                if (source != nullptr)
                    for (const Generator& g : source->generators)
                        if (g.op < 64) {
                            f.values[g.op] = g.amount;
                            f.set[g.op] = true;
                        }
            f.terminal = static_cast<std::uint16_t>(z.generators.back().amount);
            out.push_back(f);
        }
        return out;
    };

    const Header& p = preset(bank, program);
    // Returns the first pair found; a preset zone whose instrument has no zone for the key falls
    // through to the next preset zone.
    for (const Found& pz : matching(p, instrument)) {
        if (static_cast<std::size_t>(pz.terminal) >= instruments_.size())
            throw std::runtime_error(p.name + " names an instrument that is not there");
        for (const Found& iz : matching(instruments_[static_cast<std::size_t>(pz.terminal)], sampleId)) {
            if (static_cast<std::size_t>(iz.terminal) >= sampleHeaders_.size())
                throw std::runtime_error(p.name + " names a sample that is not there");
            return build(pz, iz);
        }
    }
    throw std::runtime_error(p.name + " has no zone for key " + std::to_string(key));
}

Note SoundFont::build(const Found& pz, const Found& iz) const
{
    const SampleHeader& s = sampleHeaders_[static_cast<std::size_t>(iz.terminal)];

    // Addresses are the header's plus the instrument zone's offsets, coarse ones in units of
    // 32768: start 1000, offset 10, coarse 1 gives 33778. Preset offsets are not applied.
    auto address = [&](std::uint32_t base, int fine, int coarse) {
        return static_cast<std::int64_t>(base) + iz.values[fine] + 32768LL * iz.values[coarse];
    };
    const std::int64_t start = address(s.start, startOffset, startCoarse), end = address(s.end, endOffset, endCoarse),
                       loopStart = address(s.loopStart, loopStartOffset, loopStartCoarse),
                       loopEnd = address(s.loopEnd, loopEndOffset, loopEndCoarse);
    // The span must be non-empty and inside samples_, since it is copied next.
    if (start < 0 || end <= start || end > static_cast<std::int64_t>(samples_.size()))
        throw std::runtime_error(s.name + " lies outside the sample data");

    Note n;
    n.sampleName = s.name;
    n.data.assign(samples_.begin() + static_cast<std::ptrdiff_t>(start),
                  samples_.begin() + static_cast<std::ptrdiff_t>(end));
    // Modes 1 and 3 loop; the loop is kept only inside the copied span, relative to its start:
    // 1500–1800 from start 1000 becomes 500–800.
    const int modes = iz.values[sampleModes] & 3;
    n.looped = (modes == 1 || modes == 3) && loopStart >= start && loopEnd > loopStart && loopEnd <= end;
    if (n.looped) {
        n.loopStart = static_cast<std::uint32_t>(loopStart - start);
        n.loopEnd = static_cast<std::uint32_t>(loopEnd - start);
    }
    n.sampleRate = static_cast<int>(s.rate);
    // With no override, or one below 0, the sample's own root key is used.
    n.rootKey = iz.set[rootKeyOverride] && iz.values[rootKeyOverride] >= 0 ? iz.values[rootKeyOverride] : s.rootKey;
    // Correction −5, coarse tunes summing to 1 and fine tunes to 10 give −5 + 100 + 10 = 105
    // cents.
    n.cents = s.correction + 100 * (iz.values[coarseTune] + pz.values[coarseTune]) + iz.values[fineTune] +
              pz.values[fineTune];
    return n;
}

} // namespace sf2
