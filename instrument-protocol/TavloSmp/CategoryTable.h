#pragma once

// The category vocabulary as data: names per main category and the presentation order.

#include "instrument-protocol/TavloSmp/Category.h"

namespace Pellix::TavloSmp::CategoryTable
{
constexpr unsigned kMainCnt = 19;
constexpr unsigned kMaxSubCnt = 8;
constexpr unsigned kPairCnt = 26;

struct SSubEntry
{
    const char* longName;
    const char* shortName;
};

struct SMainEntry
{
    const char* longName;
    const char* shortName;
    unsigned subCnt;
    SSubEntry sub[kMaxSubCnt];
};

extern const SMainEntry kMain[kMainCnt];
extern const SCatPair kPairs[kPairCnt];
}  // namespace Pellix::TavloSmp::CategoryTable
