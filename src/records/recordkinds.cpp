/*
 * Describes the four built-in kinds of records and keeps the descriptions in a registry that can
 * grow at run time. Each builder fills RecordKindInfo by position, so its values must stay in the
 * order of the struct's fields. The registry is indexed by the kind's number, while a second list
 * holds the kinds in tab order; registerRecordKind() extends both together. Look-ups by kind, by
 * command-line word or by copy key read these two lists, which are created on first use, and
 * transferLayouts() turns the same descriptions into what the export files carry.
 */
#include "records/recordkinds.h"

#include <deque>

namespace {

// Statement texts are kept line by line, as the vault has always been written.

RecordKindInfo webKind()
{
    // A new column has to go into the editor rows, the insert and update statements and the column
    // list together: RecordStore::store() binds a parameter for every editor row that is stored,
    // while RecordStore::insert() builds its own SQL from the column list. The confirmation row
    // has no column and must stay right after the password row it is compared with. PASS has no
    // option name in the column list because secrets are asked for. The three empty braces after
    // the delete statements mean no child tables, no duplicate index and no duplicate columns.
    return {
        RecordKind::Web,
        QStringLiteral("WEB"),
        QStringLiteral("Web"),
        EditorForm::Record,
        QStringLiteral("select ID, NAME, URL, EMAIL from WEB order by NAME"),
        QStringLiteral("web256"),
        60,
        {{"Name: ", "NAME"}, {"Url: ", "URL"}, {"Email: ", "EMAIL"}},
        {},
        QStringLiteral("Select * from WEB where ID = :ID"),
        QStringLiteral("Lockette Web Item: "),
        {{"Name: ", "NAME"},
         {"Url: ", "URL"},
         {"Email: ", "EMAIL"},
         {"User: ", "USER"},
         {"Password: ", "PASS"},
         {"Notes: ", "COMMENT"}},
        {{"Name:", "NAME", 200, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"URL:", "URL", 700, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"Email:", "EMAIL", 400, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"User:", "USER", 256, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"Password:", "PASS", 256, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::Password},
         {"Confirm Pass:", {}, 256, CharacterFilter::Any, EditorValue::Confirmation, {}, EditorHint::None},
         {"Notes:", "COMMENT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None}},
        QStringLiteral("select * from WEB where ID = :ID"),
        {"Insert into WEB (", "Name,", "URL,", "email,", "user,", "pass,", "COMMENT)", "Values (", ":Name,", ":URL,",
         ":email,", ":user,", ":pass,", ":COMMENT)"},
        {"update WEB set", "Name = :Name,", "URL = :URL,", "email = :email,", "user = :user,", "pass = :pass,",
         "COMMENT = :COMMENT", "where ID = :ID"},
        {"delete from WEB where ID = :ID", "delete from ONETIMECODE where WEBID = :ID"},
        {},
        {},
        {},
        {"PASS"},
        {{"PASS", "Password", CopyKey::Main},
         {"USER", "User Name", CopyKey::User},
         {"URL", "Address", CopyKey::Address}},
        QStringLiteral("web"),
        {{"NAME", "name"}, {"URL", "url"}, {"EMAIL", "email"}, {"USER", "user"}, {"PASS"}, {"COMMENT", "notes"}},
        {"Account", "TabWeb", "ListBoxWEB", "Web accounts"},
        true,
        QStringLiteral("URL"),
        QStringLiteral("Select * from WEB where ID = :ID"),
        true,
    };
}

// The only built-in kind with an expiry column, which is what makes its listHasMarks() true. A
// second card with the same type and number counts as a duplicate. CVC and PIN are stored as NULL
// when left blank, while a blank note is stored as empty text. Both can be copied, but with
// CopyKey::None, so only from the context menu; Ctrl+C takes the card number. The fields after the
// tab keep their defaults: no one-time codes, no address to browse, not offered to the browser.
RecordKindInfo cardKind()
{
    return {
        RecordKind::Card,
        QStringLiteral("CREDITCARD"),
        QStringLiteral("Credit Card"),
        EditorForm::Record,
        QStringLiteral("select ID, Name, CARDTYPE, CARDNUMBER, CARDVALID from CREDITCARD order by NAME"),
        QStringLiteral("creditcard256"),
        80,
        {{"Name: ", "Name"}, {"Cardtype: ", "CARDTYPE"}, {"Cardnumber: ", "CARDNUMBER"}, {"Cardvalid: ", "CARDVALID"}},
        QStringLiteral("CARDVALID"),
        QStringLiteral("Select * from CREDITCARD where ID = :ID"),
        QStringLiteral("Lockette Card Item: "),
        {{"Name: ", "NAME"},
         {"Card type: ", "CARDTYPE"},
         {"Card number: ", "CARDNUMBER"},
         {"Card valid: ", "CARDVALID"},
         {"Cvc: ", "CVC"},
         {"Pin: ", "PIN"},
         {"Notes: ", "COMMENT"}},
        {{"Name:", "Name", 200, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"Card type", "CARDTYPE", 100, CharacterFilter::Any, EditorValue::Text, "Enter card type!",
          EditorHint::CardType},
         {"Card number:", "CARDNUMBER", 16, CharacterFilter::Digits, EditorValue::Text, "Enter card number!",
          EditorHint::CardNumber},
         {"Card valid:", "CARDVALID", 5, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::CardValidity},
         {"CVC:", "CVC", 3, CharacterFilter::Digits, EditorValue::TextOrNull, {}, EditorHint::None},
         {"PIN:", "PIN", 4, CharacterFilter::Digits, EditorValue::TextOrNull, {}, EditorHint::None},
         {"Notes:", "COMMENT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None}},
        QStringLiteral("select * from CREDITCARD where ID = :ID"),
        {"Insert into CREDITCARD (", "Name,", "CARDTYPE,", "CARDNUMBER,", "CARDVALID,", "CVC,", "PIN,", "COMMENT)",
         "Values (", ":Name,", ":CARDTYPE,", ":CARDNUMBER,", ":CARDVALID,", ":CVC,", ":PIN,", ":COMMENT)"},
        {"update CREDITCARD set", "Name = :Name,", "CARDTYPE = :CARDTYPE,", "CARDNUMBER = :CARDNUMBER,",
         "CARDVALID = :CARDVALID,", "CVC = :CVC,", "PIN = :PIN,", "COMMENT = :COMMENT", "where ID = :ID"},
        {"delete from CREDITCARD where ID = :ID"},
        {},
        QStringLiteral("INDCARDNUMBER"),
        {"CARDTYPE", "CARDNUMBER"},
        {"CVC", "PIN"},
        {{"CARDNUMBER", "Card Number", CopyKey::Main}, {"CVC", "CVC", CopyKey::None}, {"PIN", "PIN", CopyKey::None}},
        QStringLiteral("card"),
        {{"Name", "name"},
         {"CARDTYPE", "type"},
         {"CARDNUMBER", "number"},
         {"CARDVALID", "valid"},
         {"CVC"},
         {"PIN"},
         {"COMMENT", "notes"}},
        {"Card", "TabCreditCard", "ListBoxCreditCard", "Payment cards"},
    };
}

RecordKindInfo bankKind()
{
    // AMOUNT is the only column here stored as a number, and its editor row is what says so:
    // numberColumns() answers just AMOUNT for this kind. The empty braces after the delete
    // statement mean no child tables, and those after the duplicate column IBAN mean no secret
    // columns.
    return {
        RecordKind::Bank,
        QStringLiteral("BANKACCOUNT"),
        QStringLiteral("Bank Account"),
        EditorForm::Record,
        QStringLiteral("select ID, NAME, IBAN from BANKACCOUNT order by NAME"),
        QStringLiteral("bankaccount256"),
        40,
        {{"Name: ", "NAME"}, {"IBAN: ", "IBAN"}},
        {},
        QStringLiteral("Select * from BANKACCOUNT where ID = :ID"),
        QStringLiteral("Lockette Bank account Item: "),
        {{"Name: ", "NAME"},
         {"Type: ", "BANKTYPE"},
         {"IBAN: ", "IBAN"},
         {"BIG: ", "BIG"},
         {"Currency: ", "CURRENCY"},
         {"Amount: ", "AMOUNT"},
         {"Notes: ", "COMMENT"}},
        {{"Name:", "NAME", 200, CharacterFilter::Any, EditorValue::Text, "Enter Name!", EditorHint::None},
         {"IBAN:", "IBAN", 27, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::Iban},
         {"BIG:", "BIG", 8, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"Currency", "CURRENCY", 3, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"Amount", "AMOUNT", 30, CharacterFilter::Amount, EditorValue::Number, {}, EditorHint::None},
         {"Type", "BANKTYPE", 100, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
         {"Notes:", "COMMENT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None}},
        QStringLiteral("select * from BANKACCOUNT where ID = :ID"),
        {"Insert into BANKACCOUNT (", "Name,", "BANKTYPE,", "IBAN,", "BIG,", "CURRENCY,", "AMOUNT,", "COMMENT)",
         "Values (", ":Name,", ":BANKTYPE,", ":IBAN,", ":BIG,", ":CURRENCY,", ":AMOUNT,", ":COMMENT)"},
        {"update BANKACCOUNT set", "Name = :Name,", "BANKTYPE = :BANKTYPE,", "IBAN = :IBAN,", "BIG = :BIG,",
         "CURRENCY = :CURRENCY,", "AMOUNT = :AMOUNT,", "COMMENT = :COMMENT", "Where ID = :ID"},
        {"delete from BANKACCOUNT where ID = :ID"},
        {},
        QStringLiteral("INDIBAN"),
        {"IBAN"},
        {},
        {{"IBAN", "IBAN", CopyKey::Main}},
        QStringLiteral("bank"),
        {{"NAME", "name"},
         {"BANKTYPE", "type"},
         {"IBAN", "iban"},
         {"BIG", "big"},
         {"CURRENCY", "currency"},
         {"AMOUNT", "amount"},
         {"COMMENT", "notes"}},
        {"Bank account", "TabBankAccount", "ListBoxBankAccount", "Bank accounts"},
    };
}

RecordKindInfo computerKind()
{
    // The computer editor's own form holds the labels and limits of these rows.
    const auto row = [](const char* column) {
        // Text for every column means that even MB or RAM is bound as typed, and a blank one as
        // empty text, not NULL.
        return EditorRow{{}, QLatin1String(column), 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None};
    };
    // The order of the two child tables matters: the record store and transferLayouts() take the
    // first as addresses and the second as accounts, by position. Parameter names differ on
    // purpose. The kind's delete statements and the child selects use :ID, because
    // RecordStore::remove() and readChildren() bind that name, while the child tables' own insert
    // and delete statements use :RID. COMPUTERIP leaves out its last field, so it has no secret
    // columns; COMPUTERPASSWORD names Pass.
    return {
        RecordKind::Computer,
        QStringLiteral("PCOMPUTER"),
        QStringLiteral("Computer"),
        EditorForm::Computer,
        QStringLiteral("select ID, NAME, HOST, OS from PCOMPUTER order by NAME"),
        QStringLiteral("computer256"),
        54,
        {{"Name: ", "NAME"}, {"Host: ", "HOST"}, {"OS: ", "OS"}},
        {},
        QStringLiteral("Select * from PCOMPUTER where ID = :ID"),
        QStringLiteral("Computer Item: "),
        {{"Name: ", "NAME"},
         {"Host: ", "HOST"},
         {"MB: ", "MB"},
         {"CPU: ", "CPU"},
         {"RAM: ", "RAM"},
         {"VGA: ", "VGA"},
         {"VGA2: ", "VGA2"},
         {"SSD: ", "SSD"},
         {"HDD: ", "HDD"},
         {"OS: ", "OS"},
         {"Notes: ", "COMMENT"}},
        {row("NAME"), row("HOST"), row("MB"), row("CPU"), row("RAM"), row("VGA"), row("VGA2"), row("SSD"), row("HDD"),
         row("OS"), row("COMMENT")},
        QStringLiteral("select * from PCOMPUTER where ID = :ID"),
        {"Insert into PCOMPUTER (",
         "NAME,",
         "HOST,",
         "MB,",
         "CPU,",
         "RAM,",
         "VGA,",
         "VGA2,",
         "SSD,",
         "HDD,",
         "OS,",
         "COMMENT )",
         "Values (",
         ":NAME,",
         ":HOST,",
         ":MB,",
         ":CPU,",
         ":RAM,",
         ":VGA,",
         ":VGA2,",
         ":SSD,",
         ":HDD,",
         ":OS,",
         ":COMMENT )"},
        {"update PCOMPUTER set", "NAME = :NAME,", "HOST = :HOST,", "MB = :MB,", "CPU = :CPU,", "RAM = :RAM,",
         "VGA = :VGA,", "VGA2 = :VGA2,", "SSD = :SSD,", "HDD = :HDD,", "OS = :OS, ", "COMMENT = :COMMENT ",
         "where ID = :ID"},
        {"delete from PCOMPUTER where ID = :ID", "delete from COMPUTERIP where RID = :ID",
         "delete from COMPUTERPASSWORD where RID = :ID"},
        {{QStringLiteral("COMPUTERIP"),
          {"NAME", "IP", "MAC", "COMMENT"},
          QStringLiteral("select * from COMPUTERIP where RID = :ID"),
          {"Insert into COMPUTERIP (", "RID,", "NAME,", "IP,", "MAC,", "COMMENT )", "Values (", ":RID,", ":NAME,",
           ":IP,", ":MAC,", ":COMMENT )"},
          QStringLiteral("Delete from COMPUTERIP where RID = :RID"),
          QStringLiteral("IP Address:"),
          {{"Name: ", "Name"}, {"IP: ", "IP"}, {"MAC: ", "MAC"}, {"Notes: ", "COMMENT"}}},
         {QStringLiteral("COMPUTERPASSWORD"),
          {"NAME", "URL", "user", "pass", "COMMENT"},
          QStringLiteral("select * from COMPUTERPASSWORD where RID = :ID"),
          {"Insert into COMPUTERPASSWORD (", "RID,", "NAME,", "URL,", "user,", "pass,", "COMMENT )", "Values (",
           ":RID,", ":NAME,", ":URL,", ":user,", ":pass,", ":COMMENT )"},
          QStringLiteral("Delete from COMPUTERPASSWORD where RID = :RID"),
          QStringLiteral("Web:"),
          {{"Name: ", "Name"}, {"Url: ", "URL"}, {"User: ", "User"}, {"Password: ", "Pass"}, {"Notes: ", "COMMENT"}},
          {"Pass"}}},
        QStringLiteral("INDPCOMPUTER"),
        {"NAME", "HOST"},
        {},
        {{"HOST", "Host", CopyKey::Main}},
        QStringLiteral("computer"),
        {{"NAME"}, {"HOST"}, {"MB"}, {"CPU"}, {"RAM"}, {"VGA"}, {"VGA2"}, {"SSD"}, {"HDD"}, {"OS"}, {"COMMENT"}},
        {"Computer", "TabComputer", "ListBoxComputer", "Computers"},
    };
}

} // namespace

namespace {

// A deque: a registered kind's description stays where it is while others are added.
std::deque<RecordKindInfo>& registry()
{
    // The position of each description must equal its RecordKind number, since recordKindInfo()
    // uses the number as an index: Web is 0, Card 1, Bank 2, Computer 3.
    static std::deque<RecordKindInfo> kinds = {webKind(), cardKind(), bankKind(), computerKind()};
    return kinds;
}

std::vector<RecordKind>& registeredKinds()
{
    // A vector may move its elements when it grows, so a kind must not be registered while a loop
    // over recordKinds() is running. The reference to the vector itself stays good.
    static std::vector<RecordKind> kinds(AllRecordKinds.begin(), AllRecordKinds.end());
    return kinds;
}

} // namespace

const std::vector<RecordKind>& recordKinds()
{
    return registeredKinds();
}

RecordKind registerRecordKind(RecordKindInfo info)
{
    // The number is the index the description is about to get, so it has to be taken before the
    // push. With the four built-in kinds the first registered one becomes 4, a value without an
    // enumerator but valid, as the enum's underlying type is int.
    info.kind = RecordKind(registry().size());
    registry().push_back(std::move(info));
    // Keeps the list of kinds in step with the registry; without it the new kind could be looked
    // up by number but no loop over recordKinds() would reach it.
    registeredKinds().push_back(registry().back().kind);
    return registry().back().kind;
}

const RecordKindInfo& recordKindInfo(RecordKind kind)
{
    // at() throws std::out_of_range for a number that was never registered. The reference stays
    // valid when more kinds are added.
    return registry().at(std::size_t(kind));
}

QStringList RecordKindInfo::columnNames() const
{
    QStringList names;
    for (const RecordColumn& column : columns)
        names << column.name;
    return names;
}

// Reads the editor rows, not the column list, because only the rows say how a value is stored. The
// names come out as the rows spell them, so they match columnNames() only while both spellings
// agree.
QStringList RecordKindInfo::numberColumns() const
{
    QStringList names;
    for (const EditorRow& row : editorRows) {
        if (row.value == EditorValue::Number)
            names << row.column;
    }
    return names;
}

RecordKind browserRecordKind()
{
    // The first kind in tab order that is offered wins. Web is first and offered, so a kind
    // registered later with the same flag is not the one answered here.
    for (RecordKind kind : recordKinds()) {
        if (recordKindInfo(kind).offeredToBrowser)
            return kind;
    }
    return RecordKind::Web;
}

const CopyableColumn* copyColumnFor(RecordKind kind, CopyKey key)
{
    // Several columns may have the key None, such as a card's CVC and PIN, so without this check
    // the loop would answer CVC for it. For a card, Main gives CARDNUMBER and User gives nullptr.
    if (key == CopyKey::None)
        return nullptr;
    for (const CopyableColumn& column : recordKindInfo(kind).copyColumns) {
        if (column.key == key)
            return &column;
    }
    return nullptr;
}

bool recordKindFromWord(const QString& word, RecordKind* kind)
{
    // The first match wins, so a registered kind needs a word of its own: one that reuses "web" in
    // any letter case would never be found. The target is written only on a match; after false the
    // caller's variable is as it was.
    for (RecordKind candidate : recordKinds()) {
        if (word.compare(recordKindInfo(candidate).word, Qt::CaseInsensitive) == 0) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

QString recordKindWord(RecordKind kind)
{
    return recordKindInfo(kind).word;
}

// One layout per registered kind, in the order of recordKinds(), built anew on each call, so kinds
// registered since the last call are included.
transfer::KindLayouts transferLayouts()
{
    transfer::KindLayouts layouts;
    for (RecordKind kind : recordKinds()) {
        const RecordKindInfo& info = recordKindInfo(kind);
        // The two empty lists stand for the child rows' columns. They stay empty for web, card and
        // bank, which have no child tables.
        transfer::KindLayout layout{info.word, info.columnNames(), {}, {}, info.numberColumns()};
        layout.oneTimeCode = info.oneTimeCodes; // its codes live in a table of their own
        // A kind's first rows are its addresses, the second its accounts, as the export files nest them.
        if (!info.children.empty())
            layout.addressColumns = info.children.at(0).columns;
        // Only two child tables are carried. A computer gives NAME, IP, MAC, COMMENT as address
        // columns and NAME, URL, user, pass, COMMENT as account columns.
        if (info.children.size() > 1)
            layout.accountColumns = info.children.at(1).columns;
        layouts << layout;
    }
    return layouts;
}
