#pragma once

#include "browser/sitematch.h"

#include <QString>

#include <functional>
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

// Whether any web record fits the page: the read ends at the first that does. Reads on the shared statement
// and closes it.
bool hasMatchingLogin(VaultQuery& query, const SiteAddress& page);

// The web records that fit the page, the best first. `take`, when given, is handed each in turn and answers
// false for the first the answer has no room for: the read ends there, so a page that very many records fit
// costs little more than what is sent. Of the records not taken only the address and name are read. Reads on
// the shared statement and closes it.
std::vector<BrowserLogin> matchingLogins(VaultQuery& query, const SiteAddress& page,
                                         const std::function<bool(const BrowserLogin&)>& take = {});
// Whether the page is offered the web record `id`, which is all a page may change.
bool isLoginOffered(VaultQuery& query, const SiteAddress& page, qint64 id);

// The stable id a login is given to the browser as, and back: the record's ID in 32 hex digits.
QString loginUuid(qint64 id);
// 0 when the text is no such id.
qint64 loginIdFromUuid(const QString& uuid);

} // namespace browser
