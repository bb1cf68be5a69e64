/*
 * Supplies the file browser's wording in English and Bulgarian, checks typed names and builds the
 * attachment list of a mailto: text. Captions come from one table through dialogText(), and the
 * longer warnings are put together from those captions and the list of forbidden characters. The
 * same character array feeds both the check and the warning, so what is refused and what is shown
 * agree. Nothing here keeps state between calls.
 */
#include "forms/filedialog/core/filedialogtexts.h"

#include "common/textrules.h"

namespace {

// Both pointers refer to string literals, which live as long as the program, so a pair can be
// returned by value freely. The text is read as UTF-8.
struct TextPair
{
    const char* english;
    const char* bulgarian;
};

TextPair textPair(DialogText text)
{
    switch (text) {
    case DialogText::Caption:
        return {"Select path or file", "Избор на път или файл"};
    case DialogText::NewFolder:
        return {"New Folder", "Нова папка"};
    case DialogText::Exit:
        return {"Exit", "Изход"};
    case DialogText::Cancel:
        return {"Cancel", "Отказ"};
    case DialogText::Yes:
        return {"Yes", "Да"};
    case DialogText::No:
        return {"No", "Не"};
    case DialogText::FolderNameQuestion:
        return {"Folder name?", "Име на папка?"};
    case DialogText::Unallowable:
        return {"Unallowable", "Непозволени"};
    case DialogText::FolderNotFound:
        return {"Folder not found", "Несъществуваща директория"};
    case DialogText::DirectoryIsFile:
        return {"Directory is a file!", "Директорията е файл!"};
    case DialogText::FolderExists:
        return {"Folder already exists!", "Директорията вече съществува!"};
    case DialogText::Save:
        return {"Save", "Запис"};
    case DialogText::Open:
        return {"Open", "Отвори"};
    case DialogText::Ok:
        return {"OK", "ОК"}; // Cyrillic О and К
    case DialogText::Share:
        return {"Share", "Сподели"};
    case DialogText::Delete:
        return {"Delete", "Изтрии"};
    case DialogText::SelectFile:
        return {"Select file!", "Изберете файл!"};
    case DialogText::InvalidFileName:
        return {"Invalid file name!", "Невалидно име на файла!"};
    case DialogText::AreYouSure:
        return {"Are you sure?", "Сигурни ли сте?"};
    case DialogText::Success:
        return {"Operation completed successfully.", "Операцията завърши успешно."};
    case DialogText::Back:
        return {"Back", "Назад"};
    case DialogText::PathChoice:
        return {"Drive or start folder", "Устройство или начална папка"};
    case DialogText::FileName:
        return {"File name", "Име на файла"};
    }
    // Reached only by a value outside the enumeration. Empty literals give an empty caption where
    // null pointers would be a trap for other users of the pair.
    return {"", ""};
}

// Iterating over the array also meets the literal's closing zero, which is why both loops skip 0.
// Both kinds of slash are listed, so neither passes on any system.
constexpr char16_t ForbiddenChars[] = u"\\/:*?\"<>|~";

} // namespace

QString dialogText(DialogText text, int lang)
{
    const TextPair pair = textPair(text);
    // Only 1 selects Bulgarian; 0 and every other number read as English.
    return QString::fromUtf8(lang == 1 ? pair.bulgarian : pair.english);
}

bool HasForbiddenChars(const QString& text)
{
    for (const QChar c : text) {
        for (const char16_t forbidden : ForbiddenChars) {
            if (forbidden != 0 && c.unicode() == forbidden)
                return true;
        }
    }
    return false;
}

// The result begins with a blank, and the ten characters make a string of twenty. The warnings
// rely on that leading blank.
QString forbiddenCharsList()
{
    QString list;
    for (const char16_t forbidden : ForbiddenChars) {
        if (forbidden != 0)
            list += QLatin1Char(' ') + QChar(forbidden);
    }
    return list;
}

QString unallowableWarning(int lang)
{
    return dialogText(DialogText::Unallowable, lang) + forbiddenCharsList();
}

QString fileNameMessage(int lang)
{
    // Each ending starts with a blank, as the list before it ends with a character.
    return unallowableWarning(lang) +
           (lang == 1 ? QStringLiteral(" в името на файла") : QStringLiteral(" in file name"));
}

QString replaceQuestion(const QString& name, int lang)
{
    return (lang == 1 ? QStringLiteral("Файл ") : QStringLiteral("File ")) + name +
           QStringLiteral("\n\rAlready exists.") + QStringLiteral("\n\rReplace?");
}

QString errorMessage(const QString& errorText)
{
    return QStringLiteral("Error:\r\n") + errorText;
}

// The parts are joined with + and not by chained arg() calls, in which a "%2" inside the path
// would be taken for the next placeholder.
QString deleteFailedMessage(const QString& path, const QString& errorText, int lang)
{
    return (lang == 1 ? QStringLiteral("Не може да се изтрие файл:") : QStringLiteral("Can not delete file:")) +
           QStringLiteral("\r\n") + path + QStringLiteral("\r\n") + errorText;
}

FileNameCheck checkFileName(const QString& name)
{
    // "." and ".." hold no forbidden character and would pass the next test, though they name the
    // folder itself and the one above. An empty name would pass it too. Something like "../x" is
    // caught below by its slash.
    if (isBlank(name) || name == QLatin1String(".") || name == QLatin1String(".."))
        return FileNameCheck::Blank;
    if (HasForbiddenChars(name))
        return FileNameCheck::Forbidden;
    return FileNameCheck::Usable;
}

// Each character of the original is looked at once, so the "%" of an escape is never encoded
// again: "a&b;50%.txt" becomes "a%26b%3B50%25.txt". Everything else, blanks and letters beyond
// ASCII included, is copied as it stands.
QString encodeAttachmentPath(const QString& path)
{
    QString encoded;
    encoded.reserve(path.size());
    for (const QChar c : path) {
        switch (c.unicode()) {
        case '%':
            encoded += QLatin1String("%25");
            break;
        case '&':
            encoded += QLatin1String("%26");
            break;
        case '#':
            encoded += QLatin1String("%23");
            break;
        case '?':
            encoded += QLatin1String("%3F");
            break;
        case ';':
            encoded += QLatin1String("%3B");
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

QString attachmentList(const QStringList& paths)
{
    QString list;
    // Each path gets its own ";", the last one too, and an empty list gives an empty string.
    // "/a;b" and "/c" become "/a%3Bb;/c;", where only the separators are still bare.
    for (const QString& path : paths)
        list += encodeAttachmentPath(path) + QLatin1Char(';');
    return list;
}
