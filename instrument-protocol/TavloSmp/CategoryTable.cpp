// Names of the main categories and their sub-categories, indexed by main category.
#include "instrument-protocol/TavloSmp/CategoryTable.h"

namespace Pellix::TavloSmp::CategoryTable
{
// The main category's number is the row index, so the rows must keep the order of EMainCat, 0 to
// 18. The third column must match the number of sub entries after it: the remaining slots are null
// pointers, so a larger count would expose null names. Sub 0 is blank except for Synth, whose sub
// 0 is a real "Misc". A blank short name beside a filled long one drops that part from the shorter
// composed names, as in Acoustic Piano and Piano.
const SMainEntry kMain[kMainCnt] = {
    {"Undefined", "Undef", 1, {{"", ""}}},
    {"Bass", "Bass", 4, {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Synth", ""}}},
    {"Drums", "Drums", 4, {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Loops", ""}}},
    {"Accordion/Harm", "Accord/Harm", 4, {{"", ""}, {"Accordion", ""}, {"Harmonica", ""}, {"Organ", ""}}},
    {"Effects", "FX", 1, {{"", ""}}},
    {"Guitar/Plucked", "Gtr/Pluck", 4, {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Traditional", ""}}},
    {"Organ", "Organ", 4, {{"", ""}, {"Pipe", ""}, {"Transistor", ""}, {"Tonewheel", ""}}},
    {"Percussion", "Perc", 3, {{"", ""}, {"Tuned", "Tuned"}, {"Percussive", ""}}},
    {"Piano", "Piano", 4, {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Synth", ""}}},
    {"Strings", "Strings", 4, {{"", ""}, {"Solo", "Solo"}, {"Ensemble", "Ensem"}, {"Analog", "Ana"}}},
    {"Synth", "Syn", 8, {{"Misc", "Misc"}, {"Pad", "Pad"}, {"FX", "FX"}, {"Bass", "Bass"}, {"Classic", "Cla"}, {"Rhythmic", "Rhy"}, {"Brass", "Bra"}, {"Lead", "Lead"}}},
    {"Choir", "Choir", 3, {{"", ""}, {"Solo", "Solo"}, {"Ensemble", "Ensem"}}},
    {"Brass", "Brass", 3, {{"", ""}, {"Solo", "Solo"}, {"Ensemble", "Ensem"}}},
    {"Orchestral", "Orchest", 1, {{"", ""}}},
    {"Misc", "Misc", 1, {{"", ""}}},
    {"User", "User", 1, {{"", ""}}},
    {"Mellotron", "Mello", 1, {{"", ""}}},
    {"Rhythmic", "Rhythm", 1, {{"", ""}}},
    {"Wind", "Wind", 3, {{"", ""}, {"Solo", "Solo"}, {"Ensemble", "Ensem"}}},
};

// The position is the presentation index, so moving a pair changes the sort order. The undefined
// pair stands last, at index 25, which codes outside the list share; a new pair belongs before it.
const SCatPair kPairs[kPairCnt] = {
    {EMainCat(9), 2}, {EMainCat(9), 1}, {EMainCat(12), 2}, {EMainCat(12), 1}, {EMainCat(18), 2}, {EMainCat(18), 1}, {EMainCat(13), 0}, {EMainCat(1), 0}, {EMainCat(5), 0}, {EMainCat(7), 1}, {EMainCat(8), 0}, {EMainCat(6), 0}, {EMainCat(3), 0}, {EMainCat(11), 0}, {EMainCat(9), 3}, {EMainCat(16), 0}, {EMainCat(10), 4}, {EMainCat(10), 1}, {EMainCat(10), 7}, {EMainCat(10), 3}, {EMainCat(17), 0}, {EMainCat(2), 0}, {EMainCat(4), 0}, {EMainCat(14), 0}, {EMainCat(15), 0}, {EMainCat(0), 0},
};
}  // namespace Pellix::TavloSmp::CategoryTable
