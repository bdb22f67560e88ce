// Piano banks to the catalogue's piano categories, one table per model group.
// Every key has y = 0, so only x is listed; a bank past a table gets the
// wildcard.

#include "External/Brusk/Product/Models2/ModelCommon.h"

namespace Brusk::Product::ModelCommon
{
namespace PianoBankTablesDetail
{
constexpr SPianoBank kTableA[] = {
    {2, {5, 1}}, {1, {6}}, {2, {3, 2}}, {2, {4, 7}}, {2, {14, 15}}, {3, {16, 8, 0}},
};
constexpr SPianoBank kTableB[] = {
    {5, {5, 1, 16, 8, 0}}, {1, {6}}, {2, {3, 2}}, {2, {14, 15}}, {2, {4, 7}},
};
constexpr SPianoBank kTableC[] = {
    {5, {5, 1, 16, 8, 0}}, {1, {6}}, {2, {3, 2}}, {2, {14, 15}}, {1, {4}}, {1, {7}},
};
constexpr SPianoBank kTableD[] = {
    {2, {5, 1}}, {1, {6}}, {2, {3, 2}}, {2, {4, 7}}, {1, {14}}, {4, {15, 16, 8, 0}},
};
}  // namespace PianoBankTablesDetail

const std::span<SPianoBank const> kPianoBanks_A = PianoBankTablesDetail::kTableA;
const std::span<SPianoBank const> kPianoBanks_B = PianoBankTablesDetail::kTableB;
const std::span<SPianoBank const> kPianoBanks_C = PianoBankTablesDetail::kTableC;
const std::span<SPianoBank const> kPianoBanks_D = PianoBankTablesDetail::kTableD;
}  // namespace Brusk::Product::ModelCommon
