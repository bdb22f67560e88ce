// Takes over the instrument's display while the program works on it: tells
// the instrument that remote work begins and ends, shows short texts that
// fit and a progress value.
#pragma once

#include "External/Brusk/Protocol/UI/UIProtocol.h"

#include <wx/string.h>

#include <memory>

namespace Pellix::Port
{
class CPortBase;
}

namespace Brusk::UIManager
{
class ICommand
{
public:
    enum EResult
    {
        eOk = 0,
        // The display client refused to send.
        eRefused = 2,
    };

    virtual int SendInitAsync() = 0;
    virtual int SendBeginAsync() = 0;
    virtual int SendEndAsync() = 0;
    // Sent without waiting for an answer.
    virtual int SendTextAsyncNoAck(const wxString& text) = 0;
    virtual int SendProgressAsyncNoAck(int value) = 0;
    // Gives an open takeover back; its answer is swallowed.
    virtual int ShutdownNoAck() = 0;
    virtual ~ICommand() = default;
};

class ICallback
{
public:
    // The display client's result; 4 stands for every value above 3.
    enum EResult
    {
        eSuccess = 0,
        eOther = 4,
    };

    virtual void OnInitSent(EResult result) = 0;
    virtual void OnBeginSent(EResult result) = 0;
    virtual void OnEndSent(EResult result) = 0;
    virtual ~ICallback() = default;
};

class CUIManager : public Brusk::Protocol::UI::IUIFinish, public ICommand
{
public:
    explicit CUIManager(Pellix::Port::CPortBase* port);
    ~CUIManager() override;
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;

    void Temp_SetInterface(ICallback* callback) { m_callback = callback; }

    void OnBeginSent(Brusk::Protocol::UI::IUIFinish::EResult result) override;
    void OnEndSent(Brusk::Protocol::UI::IUIFinish::EResult result) override;
    void OnInfoRecevied(Brusk::Protocol::UI::IUIFinish::EResult result, int count,
                        const Pellix::Protocol::UI::SDispAttr* table) override;

    int SendInitAsync() override;
    int SendBeginAsync() override;
    int SendEndAsync() override;
    int SendTextAsyncNoAck(const wxString& text) override;
    int SendProgressAsyncNoAck(int value) override;
    int ShutdownNoAck() override;
    // The next progress value is sent even when it repeats the last one.
    void ResetProgressMemory() { m_lastProgress = -1; }

    static ICallback::EResult TranslateResult(unsigned result);

    int GetBeginDepth() const { return m_beginDepth; }
    unsigned GetDisplayWidth() const { return m_displayWidth; }
    unsigned GetDisplayKind() const { return m_displayKind; }

private:
    ICallback* m_callback = nullptr;  // not owned
    std::unique_ptr<Brusk::Protocol::UI::CUIProtocol> m_client;
    int m_lastProgress = -1;
    int m_beginDepth = 0;
    bool m_shutdown = false;
    unsigned m_displayWidth = 0;
    unsigned m_displayKind = 0;
};
}  // namespace Brusk::UIManager
