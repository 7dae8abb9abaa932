#include "window/SettingsWindow.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "server/AppModel.h"
#include "widgets/FileManager.h"
#include "widgets/Switch.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"
#include "widgets/ThemeBinding.h"
#include "window/CellText.h"
#include "window/FormSection.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tt {

using namespace win;

namespace {

QLabel *valueLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(Theme::current().font(TextStyle::body));
    setTextColor(label, ColorRole::secondaryLabel);
    return label;
}

QPushButton *linkButton(const QString &text, QWidget *parent)
{
    // Cut in the middle, so a deep path keeps the form 520 wide; the tooltip has it whole.
    const QFontMetrics metrics(Theme::current().font(TextStyle::body));
    auto *button = new QPushButton(metrics.elidedText(oneLine(text), Qt::ElideMiddle, 320), parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(fullTextToolTip(text));
    button->setFont(Theme::current().font(TextStyle::body));
    setThemedStyleSheet(button, [] {
        return QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
            .arg(Theme::current().color(ColorRole::link).name());
    });
    return button;
}

} // namespace

SettingsWindow::SettingsWindow(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setWindowTitle(L("Settings"));
    setFixedWidth(formWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    auto *general = new FormSection(L("General"), {}, this);
    m_language = new QComboBox(general);
    for (const AppLanguage &language : AppLanguage::allCases())
        m_language->addItem(language.label(), language.rawValue());
    m_language->setCurrentIndex(int(AppLanguage::allCases().indexOf(AppLanguage::current())));
    m_language->setToolTip(L("TaviTrelvo restarts to switch language"));
    connect(m_language, &QComboBox::activated, this, &SettingsWindow::languagePicked);
    general->addRow(L("Language"), m_language);

    m_keepAwake = new Switch(QString(), Switch::Size::small, general);
    m_keepAwake->setCheckable(true);
    m_keepAwake->setChecked(m_model.autoKeepAwake());
    connect(m_keepAwake, &QAbstractButton::clicked, this, [this](bool on) { m_model.setAutoKeepAwake(on); });
    QLabel *awakeLabel = general->addRow(L("Keep the computer awake while AI agents are running"), m_keepAwake);
    awakeLabel->setWordWrap(true);

    general->addRow(L("Loop breaker"),
                    valueLabel(L("Trips on 3 reverts in 5 min, 6 edits with no change, or more than 40 edits per "
                                 "minute on one file"),
                               general));
    m_lifetime = valueLabel(lockLifetimeFor(m_model.options().lockTTL), general);
    general->addRow(L("Lock auto-release"), m_lifetime);
    layout->addWidget(general);

    auto *server = new FormSection(L("Lock Server"), {}, this);
    m_address = valueLabel(QString(), server);
    m_address->setFont(Theme::current().font(TextStyle::body, FontDesign::monospaced));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    server->addRow(L("Address"), m_address);
    const ScriptInstaller::Installed &scripts = m_model.scripts();
    m_hook = linkButton(displayPath(scripts.hook), server);
    connect(m_hook, &QPushButton::clicked, this, [this] { FileManager::current().reveal(m_model.scripts().hook); });
    server->addRow(L("Hook script"), m_hook);
    m_mcp = linkButton(displayPath(scripts.mcp), server);
    connect(m_mcp, &QPushButton::clicked, this, [this] { FileManager::current().reveal(m_model.scripts().mcp); });
    server->addRow(L("MCP server"), m_mcp);
    layout->addWidget(server);

    auto *dataSection = new FormSection(L("Data"), {}, this);
    m_snapshots = new QPushButton(L("Show in file manager"), dataSection);
    connect(m_snapshots, &QPushButton::clicked, this,
            [this] { FileManager::current().openFolder(m_model.snapshots().directory()); });
    dataSection->addRow(L("Snapshots"), m_snapshots);
    m_backups = new QPushButton(L("Show in file manager"), dataSection);
    connect(m_backups, &QPushButton::clicked, this,
            [this] { FileManager::current().openFolder(m_model.options().dataDir + QStringLiteral("/Backups")); });
    dataSection->addRow(L("Config backups"), m_backups);
    layout->addWidget(dataSection);

    auto *about = new FormSection({}, {}, this);
    about->addRow(L("Version"), valueLabel(versionText(), about));
    const QString address = sourceAddress();
    if (address.isEmpty()) {
        m_source = valueLabel(QStringLiteral("—"), about);
    } else {
        QString shown = address;
        shown.remove(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://")));
        m_source = valueLabel(QString(), about);
        m_source->setTextFormat(Qt::RichText);
        bindToTheme(m_source, "text", [label = m_source, address, shown] {
            label->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                               .arg(address.toHtmlEscaped(), Theme::current().color(ColorRole::link).name(),
                                    shown.toHtmlEscaped()));
        });
        m_source->setTextInteractionFlags(Qt::TextBrowserInteraction);
        m_source->setOpenExternalLinks(false);
        connect(m_source, &QLabel::linkActivated, this,
                [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    }
    about->addRow(L("Source"), m_source);
    layout->addWidget(about);
    layout->addStretch(1);

    connect(&m_model, &AppModel::serverStateChanged, this, &SettingsWindow::refresh);
    connect(&m_model, &AppModel::autoKeepAwakeChanged, this, &SettingsWindow::refresh);
    refresh();
    // The window is as tall as the form at its fixed width: wrapped texts (the loop breaker's
    // limits) take the lines they need at that width, not at a guessed one.
    setFixedHeight(layout->totalHeightForWidth(formWidth));

    // Escape and Ctrl+W close it, as they close a settings window elsewhere.
    auto *closeAction = new QAction(this);
    closeAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
}

SettingsWindow::~SettingsWindow() = default;

QString SettingsWindow::versionText()
{
    return QString::fromLatin1(appVersion);
}

QString SettingsWindow::sourceAddress()
{
    return QStringLiteral(TT_SOURCE_URL).trimmed();
}

QString SettingsWindow::addressFor(const ServerState &state)
{
    if (state.kind == ServerState::Kind::listening)
        return QStringLiteral("127.0.0.1:") + QString::number(state.port);
    return L("offline");
}

QString SettingsWindow::lockLifetimeFor(double lockTTL)
{
    const double truncated = std::trunc(lockTTL);
    const qint64 seconds = truncated >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(truncated);
    return Ln("%n seconds", seconds);
}

void SettingsWindow::refresh()
{
    m_address->setText(addressFor(m_model.serverState()));
    const QSignalBlocker blocker(m_keepAwake);
    m_keepAwake->setChecked(m_model.autoKeepAwake());
}

void SettingsWindow::languagePicked(int index)
{
    const auto language = AppLanguage::fromRawValue(m_language->itemData(index).toString());
    if (!language || *language == AppLanguage::current())
        return;
    if (!language->applyAndRelaunch()) {
        // Nothing was started: this instance keeps running; the choice applies at the next start.
        m_language->setToolTip(L("TaviTrelvo could not restart. The language changes at the next start."));
    }
}

QString SettingsWindow::addressText() const
{
    return m_address->text();
}

QString SettingsWindow::lockLifetimeText() const
{
    return m_lifetime->text();
}

QString SettingsWindow::sourceText() const
{
    return m_source->text();
}

bool SettingsWindow::sourceIsLink() const
{
    return m_source->textFormat() == Qt::RichText;
}

} // namespace tt
