/*
 * Decompresses a whole Brotli stream into a growing buffer, answering nothing on any failure.
 */
#include "framework/assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <memory>

namespace velmora::framework {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

constexpr std::size_t initial_chunk = std::size_t{16} * 1024;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed) {
    const Decoder decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
    if (!decoder) {
        return std::nullopt;
    }

    // Output starts at 16 KiB and doubles each time the decoder asks for room, so a 100 KiB file
    // passes through buffers of 16, 32, 64 and 128 KiB.
    std::vector<std::uint8_t> plain(initial_chunk);
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::size_t written = 0;

    for (;;) {
        std::size_t available_out = plain.size() - written;
        std::uint8_t* next_out = plain.data() + written;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Counts bytes already produced, so the next round resumes after them in the possibly
        // reallocated buffer.
        written = plain.size() - available_out;

        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes left over after a finished stream are trailing data, which is refused.
                if (available_in != 0) {
                    return std::nullopt;
                }
                plain.resize(written);
                return plain;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                plain.resize(plain.size() * 2);
                break;
            // All input is handed over at once, so a request for more input means the stream is
            // truncated.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace velmora::framework
