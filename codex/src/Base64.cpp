#include "Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

void Base64EncodeInto(const uint8_t* data, size_t length, char* out)
{
    size_t i = 0;
    for (; i + 3 <= length; i += 3, out += 4) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
    }
    if (i < length) {
        uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < length ? uint32_t(data[i + 1]) << 8 : 0);
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = (i + 1 < length) ? kAlphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
}

std::string Base64Encode(const uint8_t* data, size_t length)
{
    std::string text(Base64Length(length), '\0');
    Base64EncodeInto(data, length, &text[0]);
    return text;
}

size_t Base64DecodeGroups(const char* text, size_t length, uint8_t* out, size_t* dataBytes)
{
    size_t groups = length / 4;
    if (dataBytes) {
        *dataBytes = groups * 3;
        for (size_t g = 0; g < groups; ++g)
            if (text[g * 4 + 2] == '=' || text[g * 4 + 3] == '=') {
                *dataBytes = g * 3 + (text[g * 4 + 2] == '=' ? 1 : 2);
                break;
            }
    }
    for (size_t g = 0; g < groups; ++g) {
        const char* c = text + g * 4;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int value = ValueOf(c[k]);
            v = (v << 6) | uint32_t(value < 0 ? 0 : value);
        }
        out[g * 3] = uint8_t(v >> 16);
        out[g * 3 + 1] = (c[2] == '=') ? 0 : uint8_t(v >> 8);
        out[g * 3 + 2] = (c[2] == '=' || c[3] == '=') ? 0 : uint8_t(v);
    }
    return length * 3 / 4;
}

int Base64DecodeStrict(const char* text, uint8_t* out, int outSize)
{
    uint32_t bits = 0;
    int bitCount = 0;
    int written = 0;
    int symbols = 0;
    for (const char* p = text; *p && *p != '='; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            continue;
        int value = ValueOf(*p);
        if (value < 0)
            return -1;
        ++symbols;
        bits = (bits << 6) | uint32_t(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            if (written >= outSize)
                return -1;
            out[written++] = uint8_t(bits >> bitCount);
        }
    }
    if (symbols % 4 == 1)
        return -1;
    return written;
}
