/*
 * Switches the host manifests of the offered browsers on and off, with one check box each. A box
 * is no record in itself: after each change showState sets it from what manifestStatus reports, so
 * it follows the manifest and not the click. toggle first tries without replacing anything and
 * asks the user only when that does not write the manifest.
 */
#include "forms/main/tfrmbrowserintegration.h"

#include "ui_tfrmbrowserintegration.h"

#include "common/apppaths.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>

using browser::Browser;
using browser::ManifestStatus;

TFrmBrowserIntegration::TFrmBrowserIntegration(const browser::BrowserHome& where, const QString& proxyPath,
                                               QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmBrowserIntegration>()), m_where(where), m_proxy(proxyPath)
{
    ui->setupUi(this);
    ui->BrowserButtons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close"));
    connect(ui->BrowserButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const bool proxyThere = QFileInfo(m_proxy).isExecutable();
    ui->LabelProxy->setText(proxyThere ? QStringLiteral("The browsers start %1.").arg(QDir::toNativeSeparators(m_proxy))
                                       : QStringLiteral("%1 is missing: install Lockette with it to fill logins in "
                                                        "a browser.")
                                             .arg(QDir::toNativeSeparators(m_proxy)));
    for (const Browser& each : browser::offeredBrowsers(m_where)) {
        auto* box = new QCheckBox(each.title, this);
        // checkBox finds the box again by this name, so prefix and browser name must match there.
        box->setObjectName(QStringLiteral("CBBrowser_") + each.name);
        box->setAccessibleName(each.title);
        ui->BrowserList->addWidget(box);
        showState(each, box);
        // Turning a browser off stays possible without the proxy; turning one on does not.
        box->setEnabled(proxyThere || box->isChecked());
        // The browser is captured by value, because the list the loop runs over is gone once the
        // constructor returns.
        connect(box, &QCheckBox::toggled, this,
                [this, each, box](bool on) { guarded([&] { toggle(each, box, on); }); });
    }
}

TFrmBrowserIntegration::~TFrmBrowserIntegration() = default;

QCheckBox* TFrmBrowserIntegration::checkBox(const QString& name) const
{
    return findChild<QCheckBox*>(QStringLiteral("CBBrowser_") + name);
}

void TFrmBrowserIntegration::showState(const Browser& each, QCheckBox* box)
{
    const ManifestStatus status = browser::manifestStatus(m_where, each);
    // Without the blocker, setChecked would emit toggled and start toggle again from inside its
    // own update.
    const QSignalBlocker quiet(box);
    box->setChecked(status.state == ManifestStatus::State::On);
    QString tip = QDir::toNativeSeparators(browser::manifestPath(m_where, each));
    // Another program's manifest leaves the box cleared, and the tip says why. If that program is
    // not known, the manifest's path stands in for it.
    if (status.state == ManifestStatus::State::Foreign)
        tip = QStringLiteral("Another program's host is set up: %1")
                  .arg(QDir::toNativeSeparators(status.program.isEmpty() ? tip : status.program));
    box->setToolTip(tip);
}

// Carries out a click. The box has already changed when this runs, so each path ends by setting it
// from the real status.
void TFrmBrowserIntegration::toggle(const Browser& each, QCheckBox* box, bool on)
{
    if (!on) {
        browser::disableManifest(m_where, each);
        showState(each, box);
        return;
    }
    try {
        // The false argument withholds consent to replace. An outcome other than Written leads to
        // the question below.
        if (browser::enableManifest(m_where, each, m_proxy, false) == browser::EnableOutcome::Written) {
            showState(each, box);
            return;
        }
    } catch (...) {
        // The click has ticked the box although enabling failed, so it is set right before the
        // exception travels on to the handler in the constructor.
        showState(each, box);
        throw;
    }
    // Unticked until the user agrees.
    showState(each, box);
    const QString program = browser::manifestStatus(m_where, each).program;
    const QString text =
        QStringLiteral("%1 already starts another program for the KeePassXC-Browser extension:\n%2\n\nReplace it with "
                       "Lockette's? It is kept, and put back when you turn %1 off here.")
            .arg(each.title,
                 QDir::toNativeSeparators(program.isEmpty() ? browser::manifestPath(m_where, each) : program));
    showMessage(text, MessageKind::Confirmation, MessageButtons::YesNo,
                [this, each, box](QMessageBox::StandardButton button) {
                    if (button == QMessageBox::Yes)
                        browser::enableManifest(m_where, each, m_proxy, true);
                    // Also runs after a No, so the box and its tip match the manifest whichever
                    // way the user answers.
                    showState(each, box);
                });
}

// open returns at once, so the dialog has to live on the heap and is deleted through
// WA_DeleteOnClose when it closes.
void openBrowserIntegration(QWidget* parent)
{
    auto* dialog = new TFrmBrowserIntegration(browser::BrowserHome::fromEnvironment(),
                                              executableFolder() + QLatin1String(browser::ProxyProgramName), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
