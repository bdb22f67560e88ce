#include "instrument-protocol/Protocol/FileTransfer/FileTransferBase.h"

#include "instrument-protocol/Protocol/FileTransfer/Messages.h"

namespace Pellix::Protocol::FileTransfer
{
// Each message lives on the stack for exactly one handler call; a handler
// that keeps anything copies it. A message whose fields run past the payload
// of its frame reaches no handler, so a waiting request runs into its reply
// time-out as it would for a lost frame.
void CFileTransferBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    if (!IsSupported(info.version))
        return;
    switch (info.messageId)
    {
    case eQryPartList:
    {
        CQryPartList m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyPartList:
    {
        CRpyPartList m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryBankList:
    {
        CQryBankList m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyBankList:
    {
        CRpyBankList m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqBegin:
    {
        CReqBegin m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckBegin:
    {
        CAckBegin m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqEnd:
    {
        CReqEnd m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckEnd:
    {
        CAckEnd m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryPartState:
    {
        CQryPartState m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyPartState:
    {
        CRpyPartState m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileCreate:
    {
        CReqFileCreate m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileCreate:
    {
        CAckFileCreate m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileOpen:
    {
        CReqFileOpen m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileOpen:
    {
        CAckFileOpen m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileClose:
    {
        CReqFileClose m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileClose:
    {
        CAckFileClose m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileWrite:
    {
        CReqFileWrite m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileWrite:
    {
        CAckFileWrite m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileRead:
    {
        CReqFileRead m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileRead:
    {
        CAckFileRead m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileDelete:
    {
        CReqFileDelete m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileDelete:
    {
        CAckFileDelete m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileCopy:
    {
        CReqFileCopy m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileCopy:
    {
        CAckFileCopy m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileMove:
    {
        CReqFileMove m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileMove:
    {
        CAckFileMove m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileSwap:
    {
        CReqFileSwap m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileSwap:
    {
        CAckFileSwap m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileRename:
    {
        CReqFileRename m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileRename:
    {
        CAckFileRename m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryFileInfo:
    {
        CQryFileInfo m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyFileInfo:
    {
        CRpyFileInfo m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryFileIterate:
    {
        CQryFileIterate m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyFileIterate:
    {
        CRpyFileIterate m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqEraseBlock:
    {
        CReqEraseBlock m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckEraseBlock:
    {
        CAckEraseBlock m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqEraseAll:
    {
        CReqEraseAll m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckEraseAll:
    {
        CAckEraseAll m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryEraseStatus:
    {
        CQryEraseStatus m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyEraseStatus:
    {
        CRpyEraseStatus m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryFileGetDependency:
    {
        CQryFileGetDependency m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyFileGetDependency:
    {
        CRpyFileGetDependency m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eInvalidatePart:
    {
        CInvalidatePart m(this);
        if (m.Read(stream) != 0)
            OnInvalidate(m);
        return;
    }
    case eInvalidateBank:
    {
        CInvalidateBank m(this);
        if (m.Read(stream) != 0)
            OnInvalidate(m);
        return;
    }
    case eInvalidateFile:
    {
        CInvalidateFile m(this);
        if (m.Read(stream) != 0)
            OnInvalidate(m);
        return;
    }
    case eReqInvalidateEnable:
    {
        CReqInvalidateEnable m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckInvalidateEnable:
    {
        CAckInvalidateEnable m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileSetFocus:
    {
        CReqFileSetFocus m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileSetFocus:
    {
        CAckFileSetFocus m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryFileGetFocus:
    {
        CQryFileGetFocus m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyFileGetFocus:
    {
        CRpyFileGetFocus m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileSetCategory:
    {
        CReqFileSetCategory m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileSetCategory:
    {
        CAckFileSetCategory m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileSetDependency:
    {
        CReqFileSetDependency m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileSetDependency:
    {
        CAckFileSetDependency m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqEraseCancel:
    {
        CReqEraseCancel m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckEraseCancel:
    {
        CAckEraseCancel m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqReset:
    {
        CReqReset m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckReset:
    {
        CAckReset m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eReqFileConvert:
    {
        CReqFileConvert m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eAckFileConvert:
    {
        CAckFileConvert m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    case eQryContentVersion:
    {
        CQryContentVersion m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        return;
    }
    case eRpyContentVersion:
    {
        CRpyContentVersion m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        return;
    }
    default:
        return;
    }
}
}  // namespace Pellix::Protocol::FileTransfer
