#pragma once

#include "session/secretclipboard.h"

// The desktop's clipboard as the clearing rule sees it. A secret goes on the clipboard only (on X11
// not the primary selection as well), marked for clipboard managers so that they do not keep it.
class SystemClipboard : public ClipboardPort
{
public:
    // The MIME type and value clipboard managers read as "a password manager's secret".
    static constexpr const char* SecretHintType = "x-kde-passwordManagerHint";
    static constexpr const char* SecretHintValue = "secret";

    void putSecret(const QString& text) override;
    QString currentText() const override;
    bool markedSecret() const override;
    void clear() override;
};
