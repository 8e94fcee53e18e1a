// Writes one stand-in firmware image: a record of the stored layout for a type code, version
// and block count, whose opaque bytes are a fixed pseudo-random sequence seeded by the three.
// The simulated devices accept such images; real devices must never see one.
//
//   ravuve_make_standin_image OUTPUT TYPE VERSION BLOCKS
//
// The same arguments always give the same bytes, on every machine.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kBlockSize = 520;
constexpr size_t kTableBlocks = 4;
constexpr unsigned long kMaxType = 0xFFFF;
constexpr unsigned long kMaxVersion = 0xFF;
// The largest C whose table blocks C..C+3 still have 16-bit indices.
constexpr unsigned long kMaxBlocks = 0xFFFF - (kTableBlocks - 1);
// Header bytes 8 to 15 are opaque to the program; the stand-ins say what they are.
constexpr char kMark[8] = {'S', 'T', 'A', 'N', 'D', '-', 'I', 'N'};

// xorshift32: fixed integer arithmetic, so the sequence does not depend on the platform.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : State(seed == 0 ? 1 : seed) {}
    uint8_t Next()
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return static_cast<uint8_t>(State >> 24);
    }

private:
    uint32_t State;
};

bool ParseNumber(const char* text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 0);
    return end != text && *end == '\0' && value <= maximum;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long type = 0;
    unsigned long version = 0;
    unsigned long blocks = 0;
    if (argc != 5 || !ParseNumber(argv[2], kMaxType, type) || !ParseNumber(argv[3], kMaxVersion, version) ||
        !ParseNumber(argv[4], kMaxBlocks, blocks) || blocks == 0) {
        std::fprintf(stderr, "usage: %s OUTPUT TYPE(0..65535) VERSION(0..255) BLOCKS(1..%lu)\n", argv[0], kMaxBlocks);
        return EXIT_FAILURE;
    }

    std::vector<uint8_t> image(kHeaderSize + kBlockSize * (blocks + kTableBlocks));
    image[0] = static_cast<uint8_t>(type >> 8);
    image[1] = static_cast<uint8_t>(type);
    image[2] = static_cast<uint8_t>(version);
    image[4] = static_cast<uint8_t>(blocks);
    image[5] = static_cast<uint8_t>(blocks >> 8);
    for (size_t i = 0; i < sizeof kMark; ++i)
        image[8 + i] = static_cast<uint8_t>(kMark[i]);
    Sequence bytes(static_cast<uint32_t>((type << 16) ^ (version << 8) ^ blocks));
    for (size_t i = kHeaderSize; i < image.size(); ++i)
        image[i] = bytes.Next();

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
