#pragma once

// Sample-library bank layouts of the models that keep one bank per sample
// category, and the search that puts a sample file into its bank.

#include "instrument-protocol/TavloSmp/Category.h"

#include <span>

namespace Brusk::Product::SampleBanks
{
constexpr int kAnySub = -1;

struct SBank
{
    Pellix::TavloSmp::EMainCat main;
    int sub;  // kAnySub: every sub-category of the main category
};

// 24 banks: no wind banks, user and undefined at the end.
std::span<SBank const> ManyBanksV1();
// 26 banks, one per entry of the sample bank category table.
std::span<SBank const> ManyBanksV2();

// The first bank whose main category is main and whose sub-category is any
// or sub; sub kAnySub takes the first bank of the main category. Without a
// match, the first bank of the undefined category (the table's last resort).
unsigned FindBank(std::span<SBank const> banks, Pellix::TavloSmp::EMainCat main, int sub);

// Puts a sample file of the given category code into its bank among banks
// (FindBank); the entry stays when the bank does, else no entry (0xFFFFFFFF).
void PlaceByCategory(std::span<SBank const> banks, unsigned category, unsigned bank, unsigned entry,
                     unsigned* newBank, unsigned* newEntry);
}  // namespace Brusk::Product::SampleBanks
