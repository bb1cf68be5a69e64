#include "forms/editors/recordeditor.h"

#include "app/apperror.h"
#include "app/textrules.h"
#include "forms/editors/numberformat.h"
#include "vault/vaultquery.h"

#include <QStringList>

namespace {

const QString Digits = QStringLiteral("0123456789");

// The statement texts, line by line, as the vault has always been written.
const QStringList WebInsert = {"Insert into WEB (", "Name,",  "URL,",  "email,",  "user,",  "pass,",  "COMMENT)",
                               "Values (",          ":Name,", ":URL,", ":email,", ":user,", ":pass,", ":COMMENT)"};
const QStringList CardInsert = {"Insert into CREDITCARD (",
                                "Name,",
                                "CARDTYPE,",
                                "CARDNUMBER,",
                                "CARDVALID,",
                                "CVC,",
                                "PIN,",
                                "COMMENT)",
                                "Values (",
                                ":Name,",
                                ":CARDTYPE,",
                                ":CARDNUMBER,",
                                ":CARDVALID,",
                                ":CVC,",
                                ":PIN,",
                                ":COMMENT)"};
const QStringList BankInsert = {"Insert into BANKACCOUNT (",
                                "Name,",
                                "BANKTYPE,",
                                "IBAN,",
                                "BIG,",
                                "CURRENCY,",
                                "AMOUNT,",
                                "COMMENT)",
                                "Values (",
                                ":Name,",
                                ":BANKTYPE,",
                                ":IBAN,",
                                ":BIG,",
                                ":CURRENCY,",
                                ":AMOUNT,",
                                ":COMMENT)"};
const QStringList WebUpdate = {"update WEB set", "Name = :Name,", "URL = :URL,",        "email = :email,",
                               "user = :user,",  "pass = :pass,", "COMMENT = :COMMENT", "where ID = :ID"};
const QStringList CardUpdate = {
    "update CREDITCARD set",   "Name = :Name,", "CARDTYPE = :CARDTYPE,", "CARDNUMBER = :CARDNUMBER,",
    "CARDVALID = :CARDVALID,", "CVC = :CVC,",   "PIN = :PIN,",           "COMMENT = :COMMENT",
    "where ID = :ID"};
const QStringList BankUpdate = {"update BANKACCOUNT set", "Name = :Name,",      "BANKTYPE = :BANKTYPE,",
                                "IBAN = :IBAN,",          "BIG = :BIG,",        "CURRENCY = :CURRENCY,",
                                "AMOUNT = :AMOUNT,",      "COMMENT = :COMMENT", "Where ID = :ID"};

QString selectStatement(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Card:
        return QStringLiteral("select * from CREDITCARD where ID = :ID");
    case RecordKind::Bank:
        return QStringLiteral("select * from BANKACCOUNT where ID = :ID");
    case RecordKind::Web:
    case RecordKind::Computer:
        break;
    }
    return QStringLiteral("select * from WEB where ID = :ID");
}

void setTextOrNull(VaultQuery& query, const QString& name, const QString& text)
{
    if (isBlank(text))
        query.setNull(name);
    else
        query.setText(name, text);
}

} // namespace

std::array<EditFieldSetup, EditFieldCount> editFieldSetup(RecordKind kind, const QString& decimalPoint)
{
    switch (kind) {
    case RecordKind::Card:
        return {{{QStringLiteral("Name:"), 200, {}},
                 {QStringLiteral("Card type"), 100, {}},
                 {QStringLiteral("Card number:"), 16, Digits},
                 {QStringLiteral("Card valid:"), 5, {}},
                 {QStringLiteral("CVC:"), 3, Digits},
                 {QStringLiteral("PIN:"), 4, Digits},
                 {QStringLiteral("Notes:"), 0, {}}}};
    case RecordKind::Bank:
        return {{{QStringLiteral("Name:"), 200, {}},
                 {QStringLiteral("IBAN:"), 27, {}},
                 {QStringLiteral("BIG:"), 8, {}},
                 {QStringLiteral("Currency"), 3, {}},
                 {QStringLiteral("Amount"), 30, Digits + decimalPoint},
                 {QStringLiteral("Type"), 100, {}},
                 {QStringLiteral("Notes:"), 0, {}}}};
    case RecordKind::Web:
    case RecordKind::Computer:
        break;
    }
    return {{{QStringLiteral("Name:"), 200, {}},
             {QStringLiteral("URL:"), 700, {}},
             {QStringLiteral("Email:"), 400, {}},
             {QStringLiteral("User:"), 256, {}},
             {QStringLiteral("Password:"), 256, {}},
             {QStringLiteral("Confirm Pass:"), 256, {}},
             {QStringLiteral("Notes:"), 0, {}}}};
}

QString editCaption(RecordKind kind, int whatAction)
{
    const QString verb = whatAction == ActionEdit   ? QStringLiteral("Edit")
                         : whatAction == ActionCopy ? QStringLiteral("Copy")
                                                    : QStringLiteral("Add");
    switch (kind) {
    case RecordKind::Card:
        return verb + QStringLiteral(" Credit Card");
    case RecordKind::Bank:
        return verb + QStringLiteral(" Bank Account");
    case RecordKind::Web:
    case RecordKind::Computer:
        break;
    }
    return verb + QStringLiteral(" Web");
}

std::optional<EditCheckFailure> checkEditValues(RecordKind kind, const EditValues& values)
{
    QString singleLine;
    for (EditField field :
         {EditField::Name, EditField::URL, EditField::Email, EditField::User, EditField::Pass, EditField::ConfirmPass})
        singleLine += at(values, field);
    if (isBlank(singleLine))
        // The "о" of "nоt" is U+043E, as the message has always been written.
        return EditCheckFailure{QStringLiteral("You did n\u043Et enter anything!"), EditField::Name};
    if (kind == RecordKind::Bank && isBlank(at(values, EditField::Name)))
        return EditCheckFailure{QStringLiteral("Enter Name!"), EditField::Name};
    if (kind == RecordKind::Card && isBlank(at(values, EditField::URL)))
        return EditCheckFailure{QStringLiteral("Enter card type!"), EditField::URL};
    if (kind == RecordKind::Card && isBlank(at(values, EditField::Email)))
        return EditCheckFailure{QStringLiteral("Enter card number!"), EditField::Email};
    if (kind == RecordKind::Web && at(values, EditField::Pass) != at(values, EditField::ConfirmPass))
        return EditCheckFailure{QStringLiteral("The password and confirm password are not the same!"),
                                EditField::ConfirmPass};
    return std::nullopt;
}

EditValues loadEditValues(VaultQuery& query, RecordKind kind, qint64 id, const QString& decimalPoint)
{
    query.close();
    query.setSql(selectStatement(kind));
    query.setInt(QStringLiteral("ID"), id);
    query.open();
    auto text = [&query](const char* column) { return query.fieldText(QLatin1String(column)); };
    EditValues values;
    switch (kind) {
    case RecordKind::Card:
        values = {text("Name"), text("CARDTYPE"), text("CARDNUMBER"), text("CARDVALID"),
                  text("CVC"),  text("PIN"),      text("COMMENT")};
        break;
    case RecordKind::Bank:
        values = {text("NAME"),
                  text("IBAN"),
                  text("BIG"),
                  text("CURRENCY"),
                  formatGeneral(query.fieldDouble(QStringLiteral("AMOUNT")), decimalPoint),
                  text("BANKTYPE"),
                  text("COMMENT")};
        break;
    case RecordKind::Web:
    case RecordKind::Computer:
        values = {text("NAME"), text("URL"), text("EMAIL"), text("USER"), text("PASS"), text("PASS"), text("COMMENT")};
        break;
    }
    query.close();
    return values;
}

void storeEditValues(VaultQuery& query, RecordKind kind, int whatAction, qint64 id, const EditValues& values,
                     const QString& decimalPoint)
{
    const bool adding = whatAction == ActionAdd || whatAction == ActionCopy;
    if (!adding && whatAction != ActionEdit)
        return;
    if (!adding && id < 0)
        throw AppError(QStringLiteral("No record is selected."));

    query.close();
    switch (kind) {
    case RecordKind::Card:
        query.setSql(adding ? CardInsert : CardUpdate);
        query.setText(QStringLiteral("Name"), at(values, EditField::Name));
        query.setText(QStringLiteral("CARDTYPE"), at(values, EditField::URL));
        query.setText(QStringLiteral("CARDNUMBER"), at(values, EditField::Email));
        query.setText(QStringLiteral("CARDVALID"), at(values, EditField::User));
        setTextOrNull(query, QStringLiteral("CVC"), at(values, EditField::Pass));
        setTextOrNull(query, QStringLiteral("PIN"), at(values, EditField::ConfirmPass));
        break;
    case RecordKind::Bank:
        query.setSql(adding ? BankInsert : BankUpdate);
        query.setText(QStringLiteral("Name"), at(values, EditField::Name));
        query.setText(QStringLiteral("IBAN"), at(values, EditField::URL));
        query.setText(QStringLiteral("BIG"), at(values, EditField::Email));
        query.setText(QStringLiteral("CURRENCY"), at(values, EditField::User));
        query.setDouble(QStringLiteral("AMOUNT"), parseAmount(at(values, EditField::Pass), decimalPoint));
        query.setText(QStringLiteral("BANKTYPE"), at(values, EditField::ConfirmPass));
        break;
    case RecordKind::Web:
    case RecordKind::Computer:
        query.setSql(adding ? WebInsert : WebUpdate);
        query.setText(QStringLiteral("Name"), at(values, EditField::Name));
        query.setText(QStringLiteral("URL"), at(values, EditField::URL));
        query.setText(QStringLiteral("email"), at(values, EditField::Email));
        query.setText(QStringLiteral("user"), at(values, EditField::User));
        query.setText(QStringLiteral("pass"), at(values, EditField::Pass));
        break;
    }
    query.setText(QStringLiteral("COMMENT"), at(values, EditField::Notes));
    if (!adding)
        query.setInt(QStringLiteral("ID"), id);
    query.execute();
    query.close();
}

QString saveFailureMessage(const QString& message)
{
    if (message.contains(QLatin1String("UNIQUE constraint failed:"), Qt::CaseInsensitive))
        return QStringLiteral("Record already exists!");
    return message;
}
