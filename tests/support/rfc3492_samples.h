#pragma once

#include <vector>

namespace vantorel::test {

struct Rfc3492Sample {
    const char* name;
    std::vector<char16_t> units;
    const char* punycode;
};

// RFC 3492, section 7.1. Sample I is written without its mixed-case annotation, which this
// encoder does not produce.
extern const std::vector<Rfc3492Sample> kRfc3492Samples;

}  // namespace vantorel::test
