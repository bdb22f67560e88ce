#include "instrument-protocol/Protocol/FileTransfer/DependencyMsgs.h"

namespace Pellix::Protocol::FileTransfer
{
unsigned CQryFileGetDependency::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryFileGetDependency);
    Wr(w);
    return w.Finish();
}

unsigned CQryFileGetDependency::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryFileGetDependency);
    Rd(r);
    return r.Finish();
}

CRpyFileGetDependency::CRpyFileGetDependency(CFileTransferBase* protocol, const CQryFileGetDependency* request)
    : CRpyFile(protocol, request)
{
}

unsigned CRpyFileGetDependency::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eRpyFileGetDependency);
    Wr(w);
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
    Deps_Read(r, r.Version());
    return r.Finish();
}

unsigned CAckFileSetDependency::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileSetDependency);
    Wr(w);
    return w.Finish();
}

unsigned CAckFileSetDependency::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileSetDependency);
    Rd(r);
    return r.Finish();
}

}  // namespace Pellix::Protocol::FileTransfer
