#pragma once

#include <QString>
#include <QStringList>

// The file browser's languages, the values of its Lang field; any other value reads as English.
enum DialogLanguage {
    LangEnglish = 0,
    LangBulgarian = 1,
};

// The file browser's captions and messages in its two languages.
enum class DialogText {
    Caption,
    NewFolder,
    Exit,
    Cancel,
    Yes,
    No,
    FolderNameQuestion,
    Unallowable,
    FolderNotFound,
    DirectoryIsFile,
    FolderExists,
    Save,
    Open,
    Ok,
    Share,
    Delete,
    SelectFile,
    InvalidFileName,
    AreYouSure,
    Success,
    Back,
    PathChoice,
    FileName,
};

QString dialogText(DialogText text, int lang);

// True when the text holds any of \ / : * ? " < > | ~ .
bool HasForbiddenChars(const QString& text);

// The forbidden characters as the messages list them, each after one blank.
QString forbiddenCharsList();

// "Unallowable" and the forbidden characters: the live warning of the name fields.
QString unallowableWarning(int lang);

// The refusal of a file name holding a forbidden character.
QString fileNameMessage(int lang);

// The question before a save replaces a file; only its first word follows the language.
QString replaceQuestion(const QString& name, int lang);

// A failed file operation: "Error:", a line break and the system's text.
QString errorMessage(const QString& errorText);

// A failed deletion: the heading, the path and the system's text on lines of their own.
QString deleteFailedMessage(const QString& path, const QString& errorText, int lang);

enum class FileNameCheck {
    Usable,
    Blank,     // nothing but blanks, or "." or ".."
    Forbidden, // holds a forbidden character
};

// Whether a typed or clicked name can be joined to the listed folder. A usable name never
// leads out of that folder.
FileNameCheck checkFileName(const QString& name);

// A path as one piece of the attachment list of a mailto: text: "%", "&", "#", "?" and ";" are
// percent-encoded so the path can neither end the parameter, start another, nor split the list.
QString encodeAttachmentPath(const QString& path);

// The attachment list: every path, encoded, followed by ";".
QString attachmentList(const QStringList& paths);
