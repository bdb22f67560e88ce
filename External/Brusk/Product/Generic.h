#pragma once

#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
// The description of an instrument outside the model table, built only in
// generic mode: every partition the instrument lists answers with one native
// partition that takes every file, with every program category.
class CGeneric : public CProductBase
{
public:
    explicit CGeneric(SCaps const& caps);

    SPartition* GetPartitionByName(wxString const& name) override;
    SPartition const* GetPartition(unsigned index) const override;
    bool ContentVersion_IsSupported(unsigned) const override { return true; }
    void OnConnect(IPartitionSource const&) override {}
    using CProductBase::OnConnect;

private:
    SPartition* m_generic = nullptr;
};
}  // namespace Brusk::Product
