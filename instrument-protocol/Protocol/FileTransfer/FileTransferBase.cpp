/*
 * Turns an incoming frame into a typed call. OnReceive checks the version, picks the message class
 * by id, constructs it with this protocol, lets its Read fill it from the stream and passes it on.
 * Queries and requests end in OnRequest, replies and acknowledgements in OnReply and the change
 * notices in OnInvalidate, so one class can serve both ends of the link. For a known id in a
 * supported version exactly one of these handlers or OnMalformed runs; otherwise none does.
 */
#include "instrument-protocol/Protocol/FileTransfer/FileTransferBase.h"

#include "instrument-protocol/Protocol/FileTransfer/Messages.h"

namespace Pellix::Protocol::FileTransfer
{
// Each message lives on the stack for exactly one handler call; a handler
// that keeps anything copies it. A message whose fields run past the payload
// of its frame reaches no handler but OnMalformed, so that a client waiting
// for it can fail its request at once.
void CFileTransferBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    // Comes before any decoding, because the layout of some messages depends on the version. A
    // frame in an unsupported version is dropped without a call to OnMalformed, so a client
    // waiting for it is not told here.
    if (!IsSupported(info.version))
        return;
    // A new message needs a case of its own; without one its id falls to default and the frame is
    // dropped. The cases share one shape and differ in the class they build and the handler group
    // they call.
    switch (info.messageId)
    {
    // The braces give m a scope of its own. Without them the jump to a later case would cross its
    // initialisation, which C++ does not allow.
    case eQryPartList:
    {
        CQryPartList m(this);
        // Read returns 0 for failure, and m may then be only partly filled, so it is not handed
        // out; OnMalformed gets info alone and must tell the message from the id in it.
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eRpyPartList:
    {
        CRpyPartList m(this);
        // The type of m selects the OnReply overload at compile time, so the class built here has
        // to be the one that belongs to the id in the case label.
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eQryBankList:
    {
        CQryBankList m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eRpyBankList:
    {
        CRpyBankList m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // Begin and end are just forwarded. Whether a matching begin came first is not checked here,
    // nor is it for the file requests further down; that order is up to the handlers.
    case eReqBegin:
    {
        CReqBegin m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckBegin:
    {
        CAckBegin m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqEnd:
    {
        CReqEnd m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckEnd:
    {
        CAckEnd m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eQryPartState:
    {
        CQryPartState m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eRpyPartState:
    {
        CRpyPartState m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileCreate:
    {
        CReqFileCreate m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileCreate:
    {
        CAckFileCreate m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileOpen:
    {
        CReqFileOpen m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileOpen:
    {
        CAckFileOpen m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileClose:
    {
        CReqFileClose m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileClose:
    {
        CAckFileClose m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileWrite:
    {
        CReqFileWrite m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileWrite:
    {
        CAckFileWrite m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileRead:
    {
        CReqFileRead m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileRead:
    {
        CAckFileRead m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileDelete:
    {
        CReqFileDelete m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileDelete:
    {
        // The optional request argument is left out, because the file being answered is known only
        // from the stream; Read supplies the file fields.
        CAckFileDelete m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // Copy and move requests have the same four fields, so the id alone keeps a copy from being
    // carried out as a move.
    case eReqFileCopy:
    {
        CReqFileCopy m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    // With the result in front, five fields must be present. A frame with the result and only
    // three address fields makes Read return 0.
    case eAckFileCopy:
    {
        CAckFileCopy m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileMove:
    {
        CReqFileMove m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileMove:
    {
        CAckFileMove m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileSwap:
    {
        CReqFileSwap m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    // Read takes the result and nothing else, so the handler must know from its own records which
    // two files were swapped.
    case eAckFileSwap:
    {
        CAckFileSwap m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileRename:
    {
        CReqFileRename m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileRename:
    {
        CAckFileRename m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eQryFileInfo:
    {
        CQryFileInfo m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    // How many fields Read asks for depends on the version: at version 3 a frame that ends after
    // m_attrUser is complete, while at version 10 the same frame is short and goes to OnMalformed.
    case eRpyFileInfo:
    {
        CRpyFileInfo m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eQryFileIterate:
    {
        CQryFileIterate m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eRpyFileIterate:
    {
        CRpyFileIterate m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqEraseBlock:
    {
        CReqEraseBlock m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckEraseBlock:
    {
        CAckEraseBlock m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // This request has no fields, and neither have CReqEraseCancel and CReqReset, so the id alone
    // makes the difference between erasing, cancelling and resetting.
    case eReqEraseAll:
    {
        CReqEraseAll m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckEraseAll:
    {
        CAckEraseAll m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eQryEraseStatus:
    {
        CQryEraseStatus m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eRpyEraseStatus:
    {
        CRpyEraseStatus m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eQryFileGetDependency:
    {
        CQryFileGetDependency m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eRpyFileGetDependency:
    {
        CRpyFileGetDependency m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // Notices go to OnInvalidate, and no answer is sent from here. Partition, bank and file each
    // have a class, so the overload already tells the handler how wide the change is.
    case eInvalidatePart:
    {
        CInvalidatePart m(this);
        if (m.Read(stream) != 0)
            OnInvalidate(m);
        else
            OnMalformed(info);
        return;
    }
    case eInvalidateBank:
    {
        CInvalidateBank m(this);
        if (m.Read(stream) != 0)
            OnInvalidate(m);
        else
            OnMalformed(info);
        return;
    }
    // All three address fields must be there; a frame with only partition and bank is malformed
    // and is not treated as a bank notice.
    case eInvalidateFile:
    {
        CInvalidateFile m(this);
        if (m.Read(stream) != 0)
            OnInvalidate(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqInvalidateEnable:
    {
        CReqInvalidateEnable m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckInvalidateEnable:
    {
        CAckInvalidateEnable m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileSetFocus:
    {
        CReqFileSetFocus m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileSetFocus:
    {
        CAckFileSetFocus m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // Messages without fields still go through Read, so the same success test applies. It relies
    // on Finish returning something other than 0 even when no field was read.
    case eQryFileGetFocus:
    {
        CQryFileGetFocus m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eRpyFileGetFocus:
    {
        CRpyFileGetFocus m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileSetCategory:
    {
        CReqFileSetCategory m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileSetCategory:
    {
        CAckFileSetCategory m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // An empty list is a meaningful request here: OnRequest has to take it as clearing the list,
    // not as nothing to do.
    case eReqFileSetDependency:
    {
        CReqFileSetDependency m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileSetDependency:
    {
        CAckFileSetDependency m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqEraseCancel:
    {
        CReqEraseCancel m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckEraseCancel:
    {
        CAckEraseCancel m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // No state is cleared before OnRequest runs, so whatever a reset has to undo belongs in that
    // handler.
    case eReqReset:
    {
        CReqReset m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckReset:
    {
        CAckReset m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eReqFileConvert:
    {
        CReqFileConvert m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    case eAckFileConvert:
    {
        CAckFileConvert m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    case eQryContentVersion:
    {
        CQryContentVersion m(this);
        if (m.Read(stream) != 0)
            OnRequest(m);
        else
            OnMalformed(info);
        return;
    }
    // The object is built with version 0, which Read overwrites. No result comes with it, so a
    // received 0 is passed on like any other version.
    case eRpyContentVersion:
    {
        CRpyContentVersion m(this);
        if (m.Read(stream) != 0)
            OnReply(m);
        else
            OnMalformed(info);
        return;
    }
    // Unknown ids are ignored, not reported: OnMalformed is for messages that are known but cannot
    // be decoded. A peer may thus send newer messages without disturbing this side, but no handler
    // learns of them here.
    default:
        return;
    }
}
}  // namespace Pellix::Protocol::FileTransfer
