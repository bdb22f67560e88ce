/*
 * Turns a program category number into its display name by indexing a fixed table. A name's
 * position is its value, so a row inserted or removed in the middle would rename every category
 * after it. Names are not unique, for instance 2 and 37 are both "Wind", so a name cannot be
 * turned back into its number.
 */
#include "External/Brusk/Product/CategoryNames.h"

#include <iterator>

namespace Brusk::Product
{
namespace CategoryNamesDetail
{
// The program categories, by value.
const wxChar* const kNames[] = {
    wxS("Acoustic"),  // 0
    wxS("Bass"),  // 1
    wxS("Wind"),  // 2
    wxS("Drum/Perc"),  // 3
    wxS("Fantasy"),  // 4
    wxS("FX"),  // 5
    wxS("Lead"),  // 6
    wxS("Organ"),  // 7
    wxS("Pad"),  // 8
    wxS("Piano"),  // 9
    wxS("Guitar/Plucked"),  // 10
    wxS("String"),  // 11
    wxS("Synth"),  // 12
    wxS("Vocal"),  // 13
    wxS("User"),  // 14
    wxS("User 2"),  // 15
    wxS("User 3"),  // 16
    wxS("None"),  // 17
    wxS("B3"),  // 18
    wxS("Farf"),  // 19
    wxS("Vx"),  // 20
    wxS("Grand"),  // 21
    wxS("Upright"),  // 22
    wxS("EPiano"),  // 23
    wxS("Wurl"),  // 24
    wxS("Clav/Hps"),  // 25
    wxS("Pipe"),  // 26
    wxS("Clavinet"),  // 27
    wxS("Harpsichord"),  // 28
    wxS("EGrand"),  // 29
    wxS("Arpeggio"),  // 30
    wxS("Pedal"),  // 31
    wxS("Split"),  // 32
    wxS("ClkSync"),  // 33
    wxS("Brass"),  // 34
    wxS("Sequence"),  // 35
    wxS("Accordion/Harm"),  // 36
    wxS("Wind"),  // 37
    wxS("Orchestral"),  // 38
    wxS("Keys"),  // 39
    wxS("Misc"),  // 40
    wxS("Combi"),  // 41
    wxS("Guitar"),  // 42
    wxS("User"),  // 43
    wxS("Synth Bass"),  // 44
    wxS("Synth Classic"),  // 45
    wxS("Synth Pad"),  // 46
};
}  // namespace CategoryNamesDetail

unsigned GetProgramCategoryCnt()
{
    // Taken from the table itself, so the range check below follows when names are appended.
    return unsigned(std::size(CategoryNamesDetail::kNames));
}

wxString GetProgramCategoryName(int value)
{
    // Must come before the range check, which would answer "Undefined" for -1 too. At the upper
    // end, 46 is still "Synth Pad" and 47 is "Undefined".
    if (value == -1)
        return wxString();
    if (value < 0 || unsigned(value) >= GetProgramCategoryCnt())
        return wxS("Undefined");
    return CategoryNamesDetail::kNames[value];
}
}  // namespace Brusk::Product
