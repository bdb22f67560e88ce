// Request entries that drive the instrument's display.
#pragma once

#include "External/Brusk/ProtocolManager/Queue.h"

namespace Brusk::UIManager
{
// A forward declaration is enough here, since the header uses only pointers and references to the
// display.
class ICommand;
}

namespace Brusk::ProtocolManager
{
// Execute is shared and a derived class supplies Call, so a new kind needs only its call, its
// failure text and its synchronous flag.
class CUIReqBase : public CQueueEntry
{
public:
    int Execute() override;
    // Fixed at construction; how the call went does not change it.
    bool WasSynchronous() const override { return m_synchronous; }

protected:
    // The display may be null; only the information query checks for it.
    CUIReqBase(Brusk::UIManager::ICommand* ui, const char* failure, bool synchronous);
    // The display call; 0 when the message was handed to the display.
    virtual int Call(Brusk::UIManager::ICommand& ui) = 0;

    Brusk::UIManager::ICommand* m_ui;  // not owned

private:
    // The pointer is kept, not the text, so it must outlive the entry; the derived constructors
    // pass string literals.
    const char* m_failure;
    bool m_synchronous;
};

// Overrides Execute as well, to give a null display its own message.
class CUIReqInfo : public CUIReqBase
{
public:
    explicit CUIReqInfo(Brusk::UIManager::ICommand* ui);
    int Execute() override;

protected:
    int Call(Brusk::UIManager::ICommand& ui) override;
};

class CUIReqBegin : public CUIReqBase
{
public:
    explicit CUIReqBegin(Brusk::UIManager::ICommand* ui);

protected:
    int Call(Brusk::UIManager::ICommand& ui) override;
};

class CUIReqEnd : public CUIReqBase
{
public:
    explicit CUIReqEnd(Brusk::UIManager::ICommand* ui);

protected:
    int Call(Brusk::UIManager::ICommand& ui) override;
};

class CUIReqText : public CUIReqBase
{
public:
    CUIReqText(Brusk::UIManager::ICommand* ui, const wxString& text);

protected:
    int Call(Brusk::UIManager::ICommand& ui) override;

private:
    // An own copy, because the entry may run long after it was queued.
    wxString m_text;
};

class CUIReqProgress : public CUIReqBase
{
public:
    CUIReqProgress(Brusk::UIManager::ICommand* ui, int32_t value);

protected:
    int Call(Brusk::UIManager::ICommand& ui) override;

private:
    int32_t m_value;
};

class CUIShutdownNoAck : public CUIReqBase
{
public:
    explicit CUIShutdownNoAck(Brusk::UIManager::ICommand* ui);

protected:
    int Call(Brusk::UIManager::ICommand& ui) override;
};
}  // namespace Brusk::ProtocolManager
