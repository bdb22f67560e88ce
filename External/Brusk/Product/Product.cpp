/*
 * Chooses the model description that matches an instrument's capabilities and keeps one current
 * description for the process. Set passes the capabilities to New, which looks up the table row,
 * applies the row's rule and runs its maker; the result replaces the held description, or a
 * placeholder does when the instrument is refused. Version queries and read-only creation build
 * separate descriptions and leave the current one alone. The free functions at the end forward to
 * the global g_product.
 */
#include "External/Brusk/Product/Product.h"

#include "External/Brusk/Product/Generic.h"

namespace Brusk::Product
{
namespace ProductDetail
{
constexpr unsigned kAskLimits = 0xFFFFFFFF;  // OS version and build of capabilities that only ask for limits
// High enough to pass a minimum version check for any minimum up to this value, so a description
// can be built with no instrument connected.
constexpr unsigned kReadOnlyVersion = 0xEFFFFFFF;

bool IsDevelopmentInstrument(SCaps const& caps)
{
    return caps.osVersion == 1 && caps.build == 1;
}
}  // namespace ProductDetail

int NewNewestFirst(SCaps const& caps, std::span<ModelNewFn const> newestFirst, bool developmentException,
                   CProductBase** out)
{
    *out = nullptr;
    // Stays true only for the first list entry, so the development exception cannot fall through
    // to an older candidate when the first maker fails.
    bool newest = true;
    for (ModelNewFn make : newestFirst)
    {
        CProductBase* candidate = nullptr;
        if (!make || make(caps, &candidate) != 0 || !candidate)
        {
            delete candidate;
            newest = false;
            continue;
        }
        const bool development = newest && developmentException && ProductDetail::IsDevelopmentInstrument(caps);
        // With minimums 300 and 200 listed in that order, OS version 250 drops the first candidate
        // and keeps the second; 150 drops both and gives result 2.
        if (development || caps.osVersion >= candidate->GetVersion_Min())
        {
            *out = candidate;
            return CProduct::eResult_OK;
        }
        delete candidate;
        newest = false;
    }
    return CProduct::eResult_VersionNotSupported;
}

bool FamilyVersionMinAndRecommended(Pellix::EInstrumentId id, ModelNewFn oldest, ModelNewFn newest, unsigned* min,
                                    unsigned* recommended)
{
    const SCaps caps{uint32_t(id), ProductDetail::kAskLimits, ProductDetail::kAskLimits, 0, 0};
    CProductBase* first = nullptr;
    CProductBase* last = nullptr;
    // The chain stops at the first failure, so both pointers start as null and can be deleted
    // whatever was built. On false, min and recommended are left unwritten.
    const bool built = oldest && newest && oldest(caps, &first) == 0 && first && newest(caps, &last) == 0 && last;
    if (built)
    {
        *min = first->GetVersion_Min();
        *recommended = last->GetVersion_Recommended();
    }
    delete first;
    delete last;
    return built;
}

CProduct g_product;

CProduct::CProduct() : CProduct(GetModelTable()) {}

// The span only views the table, so the rows must outlive this object.
CProduct::CProduct(std::span<SModelEntry const> table) : m_table(table), m_model(S_NewPlaceholder()) {}

CProduct::~CProduct()
{
    delete m_model;
}

CProductBase* CProduct::S_NewPlaceholder()
{
    const SCaps caps{uint32_t(Pellix::eInstrumentId_Any), 0xFFFFFFFF, 0xFFFFFFFF, 0, 0};
    return new CProductBase(wxS("Generic"), caps);
}

SModelEntry const* CProduct::Find(int32_t id) const
{
    for (SModelEntry const& entry : m_table)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

int CProduct::Set(SCaps const& caps)
{
    // The old description dies before the new one is built, so pointers taken from Get() earlier
    // are invalid after any Set, even a refused one.
    delete m_model;
    m_model = nullptr;
    CProductBase* model = nullptr;
    const int result = New(caps, &model);
    if (result == eResult_OK && model)
    {
        // Only the low 16 bits are stored: 0x10002 becomes 2. The range rule in New tests the full
        // value.
        model->SetModel((unsigned short)(caps.model & 0xFFFF));
        m_model = model;
    }
    else
    {
        delete model;
        // Callers reach the model everywhere through Get(); a refused
        // instrument leaves them on the placeholder instead of a null pointer.
        m_model = S_NewPlaceholder();
    }
    // Stored on refusal too, so GetId() can name an instrument while Get() returns the
    // placeholder.
    m_lastId = int32_t(caps.id);
    return result;
}

int CProduct::New(SCaps const& caps, CProductBase** out) const
{
    *out = nullptr;
    SModelEntry const* entry = Find(int32_t(caps.id));
    if (!entry)
    {
        if (!m_genericAllowed)
            return eResult_NotSupported;
        *out = new CGeneric(caps);
        return eResult_OK;
    }
    if (!entry->make)
        return eResult_NotSupported;  // a known instrument whose model is not built in
    // This runs before the maker, so a refused model number builds nothing; the minimum version
    // rule below needs a built description to ask.
    if (entry->rule == eFactoryRule_ModelRange && (caps.model < 1 || caps.model > 3))
        return eResult_NotSupported;

    CProductBase* model = nullptr;
    const int result = entry->make(caps, &model);
    if (result != eResult_OK || !model)
    {
        delete model;
        // A maker that reports success without a description counts as not supported, so result 0
        // from here always comes with a non-null out.
        return result != eResult_OK ? result : eResult_NotSupported;
    }
    if (entry->rule == eFactoryRule_MinVersion && caps.osVersion < model->GetVersion_Min())
    {
        delete model;
        return eResult_VersionNotSupported;
    }
    *out = model;
    return eResult_OK;
}

int CProduct::CreateForReadOnly(Pellix::EInstrumentId id, CProductBase** out) const
{
    SCaps caps{uint32_t(id), ProductDetail::kReadOnlyVersion, ProductDetail::kReadOnlyVersion, 0, 0};
    // The default model number 0 would fail the 1 to 3 range rule; 1 is the lowest it accepts.
    if (id == Pellix::eInstrumentId_Kaldo4)
        caps.model = 1;
    return New(caps, out);
}

int CProduct::GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended) const
{
    SModelEntry const* entry = Find(id);
    // A family's own limits function has the final say: when it fails, the answer is result 5,
    // with no fallback to a built description.
    if (entry && entry->versions)
        return entry->versions(id, min, recommended) ? eResult_OK : eResult_NoFamilyValue;
    CProductBase* model = nullptr;
    const int result = CreateForReadOnly(id, &model);
    if (result != eResult_OK || !model)
    {
        delete model;
        return result != eResult_OK ? result : eResult_NotSupported;
    }
    *min = model->GetVersion_Min();
    *recommended = model->GetVersion_Recommended();
    delete model;
    return eResult_OK;
}

void CProduct::Dispose()
{
    delete m_model;
    // m_lastId is untouched, so GetId() still reports the id of the last Set.
    m_model = S_NewPlaceholder();
}

CProductBase* Get()
{
    return g_product.Get();
}

int GetId()
{
    return g_product.GetId();
}

int Set(SCaps const& caps)
{
    return g_product.Set(caps);
}

void SetGenericAllowed(bool allowed)
{
    g_product.SetGenericAllowed(allowed);
}

void SetAllFileVersionsAllowed(bool allowed)
{
    g_product.SetAllFileVersionsAllowed(allowed);
}

bool IsAllFileVersionsAllowed()
{
    return g_product.IsAllFileVersionsAllowed();
}

CProductBase* CreateForReadOnly(Pellix::EInstrumentId id)
{
    CProductBase* model = nullptr;
    if (g_product.CreateForReadOnly(id, &model) != CProduct::eResult_OK)
    {
        delete model;
        return nullptr;
    }
    return model;
}

bool GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended)
{
    return g_product.GetVersionMinAndRecommended(id, min, recommended) == CProduct::eResult_OK;
}
}  // namespace Brusk::Product
