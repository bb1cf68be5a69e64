#pragma once

#include "browser/sitematch.h"

#include <QString>

#include <vector>

class VaultQuery;

namespace browser {

// A web record as the browser is given it.
struct BrowserLogin
{
    qint64 id;
    QString name;
    QString login; // the user name, or the e-mail address when the user name is empty
    QString password;
};

// The web records that fit the page, the best first. Reads on the shared statement and closes it.
std::vector<BrowserLogin> matchingLogins(VaultQuery& query, const SiteAddress& page);
// The same records without their secrets: the one rule of which records a page is offered.
std::vector<SiteCandidate> fittingLogins(VaultQuery& query, const SiteAddress& page);
// Whether the page is offered the web record `id`, which is all a page may change.
bool isLoginOffered(VaultQuery& query, const SiteAddress& page, qint64 id);

// The stable id a login is given to the browser as, and back: the record's ID in 32 hex digits.
QString loginUuid(qint64 id);
// 0 when the text is no such id.
qint64 loginIdFromUuid(const QString& uuid);

} // namespace browser
