/*
 * Writes and reads the messages that query and set a file's dependencies. The query and the set
 * acknowledgement carry an address alone; the query's reply and the set request add the dependency
 * list, which both pass through Deps_Write and Deps_Read, so a change to the list's form reaches
 * both.
 */
#include "instrument-protocol/Protocol/FileTransfer/DependencyMsgs.h"

namespace Pellix::Protocol::FileTransfer
{
unsigned CQryFileGetDependency::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eQryFileGetDependency);
}

unsigned CQryFileGetDependency::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eQryFileGetDependency);
}

CRpyFileGetDependency::CRpyFileGetDependency(CFileTransferBase* protocol, const CQryFileGetDependency* request)
    : CRpyFile(protocol, request)
{
}

unsigned CRpyFileGetDependency::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eRpyFileGetDependency);
    Wr(w);
    // The list is written for the version the writer reports, so the writer must exist first; the
    // address goes ahead of it.
    Deps_Write(w, w.Version());
    return w.Finish();
}

unsigned CRpyFileGetDependency::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyFileGetDependency);
    Rd(r);
    Deps_Read(r, r.Version());
    return r.Finish();
}

unsigned CReqFileSetDependency::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileSetDependency);
    Wr(w);
    Deps_Write(w, w.Version());
    return w.Finish();
}

unsigned CReqFileSetDependency::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileSetDependency);
    Rd(r);
    // Must mirror the choice of version made in Write, or the fields would be taken apart
    // differently.
    Deps_Read(r, r.Version());
    return r.Finish();
}

unsigned CAckFileSetDependency::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileSetDependency);
}

unsigned CAckFileSetDependency::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileSetDependency);
}

}  // namespace Pellix::Protocol::FileTransfer
