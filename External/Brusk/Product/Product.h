#pragma once

// The product registry: it knows every supported model by its instrument id
// and holds the one current model description of the process.
//
// How a model class plugs in (the extension points of this registry):
//  1. The class derives from CProductBase, takes (SCaps const&) in its
//     constructor, sets its OS versions, backup extension and text, and adds
//     its partitions there (Add).
//  2. Its factory is a ModelNewFn: int New(SCaps const&, CProductBase** out),
//     result 0 with *out set, or 1 / 2 with *out null. A plain class needs no
//     code of its own: NewModel<CClass> is that function.
//  3. It is registered in ModelTable.cpp: the nullptr maker of its id's row
//     becomes its ModelNewFn (and the header is included there). A row whose
//     maker is still null is a model not built in yet; the factory answers 1.
//  4. A family that picks its class by OS version (ids 3, 7, 8, 34) writes its
//     New with NewNewestFirst over its candidates, newest first, and refuses
//     a foreign id with 1. A family with version limits of its own (ids 3, 7,
//     8, 36) also fills the row's `versions` with a ModelVersionsFn, usually
//     built on FamilyVersionMinAndRecommended.
//  5. The row's rule covers what the registry checks itself: the model range
//     of id 35 and the minimum OS version of ids 39 and 45. Anything else a
//     model refuses (the model check of id 38) its own New answers.
// Tests build a CProduct over a table of their own.

#include "External/Brusk/Product/Caps.h"
#include "External/Brusk/Product/ProductBase.h"
#include "instrument-protocol/Common/InstrumentId.h"

#include <wx/string.h>

#include <span>
#include <vector>

namespace Brusk::Product
{
using ModelNewFn = int (*)(SCaps const& caps, CProductBase** out);
using ModelVersionsFn = bool (*)(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended);

template <class T>
int NewModel(SCaps const& caps, CProductBase** out)
{
    *out = new T(caps);
    return 0;
}

enum EFactoryRule
{
    eFactoryRule_Build = 0,       // the maker decides
    eFactoryRule_ModelRange = 1,  // only models 1 to 3, else 1
    eFactoryRule_MinVersion = 2,  // an OS version below the built description's minimum gives 2
};

struct SModelEntry
{
    int32_t id = 0;
    wxChar const* name = nullptr;
    EFactoryRule rule = eFactoryRule_Build;
    ModelNewFn make = nullptr;
    ModelVersionsFn versions = nullptr;  // families with their own limits
};

// One model library's maker for an instrument id.
struct SModelMaker
{
    int32_t id;
    ModelNewFn make;
    ModelVersionsFn versions;  // null: the built description's own limits
};

// A copy of table whose rows use the makers of their ids (other rows stay as
// they are).
std::vector<SModelEntry> WithMakers(std::span<SModelEntry const> table, std::span<SModelMaker const> makers);

// The table of the 25 known instruments with the makers of every model
// library filled in (ModelTable.cpp).
std::span<SModelEntry const> GetModelTable();

// Builds the candidates newest first and keeps the first the instrument's OS
// version reaches. With developmentException, a development instrument (OS
// version 1 and build 1) always gets the newest. Result 2 when none fits.
int NewNewestFirst(SCaps const& caps, std::span<ModelNewFn const> newestFirst, bool developmentException,
                   CProductBase** out);
// The minimum of the oldest candidate and the recommended version of the
// newest, each built from capabilities that only ask for version limits.
bool FamilyVersionMinAndRecommended(Pellix::EInstrumentId id, ModelNewFn oldest, ModelNewFn newest, unsigned* min,
                                    unsigned* recommended);

class CProduct
{
public:
    enum EResult : int32_t
    {
        eResult_OK = 0,
        eResult_NotSupported = 1,
        eResult_VersionNotSupported = 2,
        eResult_NoFamilyValue = 5,
    };

    CProduct();
    explicit CProduct(std::span<SModelEntry const> table);
    CProduct(CProduct const&) = delete;
    CProduct& operator=(CProduct const&) = delete;
    ~CProduct();

    // Never null: before the first Set and after a refused one it is the
    // placeholder "Generic" description.
    CProductBase* Get() const { return m_model; }
    int GetId() const { return m_lastId; }
    int Set(SCaps const& caps);
    int New(SCaps const& caps, CProductBase** out) const;
    int CreateForReadOnly(Pellix::EInstrumentId id, CProductBase** out) const;
    int GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended) const;
    bool IsGenericAllowed() const { return m_genericAllowed; }
    void SetGenericAllowed(bool allowed) { m_genericAllowed = allowed; }
    bool IsAllFileVersionsAllowed() const { return m_allFileVersionsAllowed; }
    void SetAllFileVersionsAllowed(bool allowed) { m_allFileVersionsAllowed = allowed; }
    // Deletes the held description; the placeholder takes its place.
    void Dispose();

    static CProductBase* S_NewPlaceholder();

private:
    SModelEntry const* Find(int32_t id) const;

    std::span<SModelEntry const> m_table;
    CProductBase* m_model = nullptr;
    int32_t m_lastId = 0;
    bool m_genericAllowed = false;
    bool m_allFileVersionsAllowed = false;
};

extern CProduct g_product;

CProductBase* Get();
int GetId();
int Set(SCaps const& caps);
void SetGenericAllowed(bool allowed);
void SetAllFileVersionsAllowed(bool allowed);
bool IsAllFileVersionsAllowed();
// A new description owned by the caller, or nullptr when the factory refuses.
CProductBase* CreateForReadOnly(Pellix::EInstrumentId id);
bool GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended);
}  // namespace Brusk::Product
