#include "Unitrequirements.h"
#include "ui_Unitrequirements.h"

#include "Messages.h"
#include "NumberText.h"
#include "charts/AidNumbers.h"
#include "charts/ChartPrint.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

namespace {
const QColor metColour(0, 130, 0), notMetColour(200, 0, 0), unmeasurableColour(110, 110, 110);

// "Dépassement ≤", with the unit after the box: what the editor's row asks for.
QString RowLabel(const RequirementInfo &info) {
    QString label = QString::fromUtf8(info.label);
    if (info.kind == RequirementKind::DecayRate)
        return label + QStringLiteral(" ≤ −");
    return label + (info.atLeast ? QStringLiteral(" ≥") : QStringLiteral(" ≤"));
}
} // namespace

TFormRequirementEditor::TFormRequirementEditor(const Requirements &requirements, QWidget *parent)
    : QDialog(parent), result_(requirements) {
    setWindowTitle(QStringLiteral("Cahier des charges"));
    auto *grid = new QGridLayout(this);
    for (std::size_t i = 0; i < requirementCount; ++i) {
        const RequirementInfo &info = requirementInfo[i];
        const int row = int(i);
        grid->addWidget(new QLabel(RowLabel(info), this), row, 0);
        QLineEdit *edit = Edits[i] = new QLineEdit(this);
        edit->setFixedWidth(80);
        if (const std::optional<double> &bound = requirements.bound[i])
            edit->setText(FormatGeneral(*bound));
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(info.unit).trimmed(), this), row, 2);
    }
    const int last = int(requirementCount);
    grid->addWidget(new QLabel(Texts::requirementEditorHint, this), last, 0, 1, 3);
    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtCancel = new QPushButton(QStringLiteral("Annuler"), this);
    BtOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOk);
    buttons->addWidget(BtCancel);
    grid->addLayout(buttons, last + 1, 0, 1, 3);
    connect(BtOk, &QPushButton::clicked, this, &TFormRequirementEditor::BtOkClick);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormRequirementEditor::BtOkClick() {
    Requirements taken;
    for (std::size_t i = 0; i < requirementCount; ++i) {
        const QString text = Edits[i]->text().trimmed();
        if (text.isEmpty())
            continue;
        const RequirementInfo &info = requirementInfo[i];
        std::optional<std::string> refusal;
        double value = 0.0;
        try {
            value = ToDouble(text);
            refusal = CheckRequirement(info.kind, value);
        } catch (const std::exception &error) {
            refusal = error.what();
        }
        if (refusal) {
            ShowError(this, Texts::RequirementRefused(QString::fromUtf8(info.label),
                                                      QString::fromStdString(*refusal)));
            Edits[i]->setFocus();
            Edits[i]->selectAll();
            return;
        }
        taken.bound[i] = value;
    }
    result_ = taken;
    accept();
}

TFormRequirements::TFormRequirements(QWidget *parent)
    : ResultWindow(parent), ui(std::make_unique<Ui::TFormRequirements>()) {
    ui->setupUi(this);
    ListRequirements = ui->ListRequirements;
    LbVerdict = ui->LbVerdict;
    BtEdit = ui->BtEdit;
    setUpShell(ui->BtPrint, ui->Label1, QPoint(683, 137));
    setUpConnections();
    QFont bold = LbVerdict->font();
    bold.setBold(true);
    LbVerdict->setFont(bold);
    FormResize();
    fitLines();
    refresh();
    Label1->setText(QString());
    Timer1->start();
}

TFormRequirements::~TFormRequirements() = default;

void TFormRequirements::setUpConnections() {
    connectShell();
    connect(BtEdit, &QPushButton::clicked, this, [this] { BtEditClick(); });
    ListRequirements->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListRequirements, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { contextMenu(at); });
    connect(ListRequirements, &QListWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
}

void TFormRequirements::SetRequirements(const Requirements &requirements) {
    requirements_ = requirements;
    fitLines();
    refresh();
}

namespace {
// `text` in rows no wider than `width`, broken between words (within one, if a word is wider).
QString Rows(const QString &text, const QFont &font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList rows;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        rows << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return rows.join(u'\n');
}
} // namespace

// A value is at most this wide: four significant digits with an exponent, its unit and the mark,
// or "Non mesurable". The bounds fixed, each line either always fits or is always broken.
void TFormRequirements::fitLines() {
    const QFont &font = ListRequirements->font();
    const QFontMetrics metrics(font);
    // Less the item's text margins and a vertical scroll bar the rows may need: the list has no
    // frame, and a hidden window's viewport has not followed its last resize yet.
    const int width = ListRequirements->width() -
                      ListRequirements->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 8;
    const NumberFormat format = LocaleNumberFormat();
    breaks_.clear();
    if (!requirements_.any()) {
        if (metrics.horizontalAdvance(Texts::noRequirement) > width)
            breaks_.push_back({Texts::noRequirement, Rows(Texts::noRequirement, font, width)});
        return;
    }
    const int unmeasurable = metrics.horizontalAdvance(QString::fromUtf8(notMeasurableText));
    for (const RequirementInfo &info : requirementInfo) {
        const std::optional<double> &bound = requirements_[info.kind];
        if (!bound)
            continue;
        const QString text =
            QString::fromStdString(RequirementBoundText(info.kind, *bound, format)) +
            QStringLiteral(" :");
        const int value =
            std::max(unmeasurable, metrics.horizontalAdvance(QStringLiteral("-8,888e+888") +
                                                             QString::fromUtf8(info.unit) +
                                                             QStringLiteral(" ✗")));
        if (metrics.horizontalAdvance(text + u' ') + value <= width)
            breaks_.push_back({});
        else
            breaks_.push_back({text, Rows(text, font, width)});
    }
}

// The line as the list shows it in `row`.
QString TFormRequirements::shown(int row, const QString &line) const {
    if (std::size_t(row) >= breaks_.size() || breaks_[std::size_t(row)].rows.isEmpty())
        return line;
    const Break &b = breaks_[std::size_t(row)];
    if (!line.startsWith(b.bound))
        return line;
    const QString value = line.mid(b.bound.size()).trimmed();
    return value.isEmpty() ? b.rows : b.rows + u'\n' + value;
}

void TFormRequirements::ShowResult(const std::shared_ptr<const RunResult> &result) {
    result_ = result;
    if (isVisible() && requirements_.any())
        refresh();
}

void TFormRequirements::ShowOrHide(bool ticked) {
    setVisible(ticked);
}

void TFormRequirements::showEvent(QShowEvent *event) {
    ResultWindow::showEvent(event);
    refresh(); // the runs while hidden were only kept
}

void TFormRequirements::refresh() {
    lines_.clear();
    const auto show = [this](int row, const QString &line, const QColor &colour, QVariant kind) {
        lines_ << line;
        const QString text = shown(row, line);
        // Each move of a drag rewrites the lines in place: no item made or dropped.
        QListWidgetItem *item = ListRequirements->item(row);
        if (!item)
            item = new QListWidgetItem(ListRequirements);
        if (item->text() != text)
            item->setText(text);
        if (item->foreground().color() != colour)
            item->setForeground(colour);
        item->setData(Qt::UserRole, kind);
    };
    const auto keep = [this](int rows) {
        while (ListRequirements->count() > rows)
            delete ListRequirements->takeItem(ListRequirements->count() - 1);
    };
    if (!requirements_.any()) {
        show(0, Texts::noRequirement, unmeasurableColour, QVariant());
        keep(1);
        LbVerdict->clear();
        return;
    }
    static const RunResult nothing;
    const RunResult &result = result_ ? *result_ : nothing;
    const std::vector<RequirementLine> lines =
        RequirementLines(requirements_, result, LocaleNumberFormat());
    int met = 0, row = 0;
    for (const RequirementLine &line : lines) {
        met += line.verdict == Verdict::Met;
        const QColor &colour = line.verdict == Verdict::Met      ? metColour
                               : line.verdict == Verdict::NotMet ? notMetColour
                                                                 : unmeasurableColour;
        show(row++, QString::fromStdString(line.text), colour, int(line.kind));
    }
    keep(row);
    const bool all = met == int(lines.size());
    LbVerdict->setText(all ? QString::fromUtf8(allMetText)
                           : Texts::requirementsMetCount.arg(met).arg(lines.size()));
    QPalette p = LbVerdict->palette();
    p.setColor(QPalette::WindowText, all ? metColour : Qt::black);
    LbVerdict->setPalette(p);
}

void TFormRequirements::BtEditClick() {
    TFormRequirementEditor editor(requirements_, this);
    if (editorHook_)
        editorHook_(editor);
    else
        editor.exec();
    if (editor.result() != QDialog::Accepted || editor.Result() == requirements_)
        return;
    SetRequirements(editor.Result());
    emit requirementsChanged();
}

void TFormRequirements::contextMenu(const QPoint &at) {
    QMenu menu(this);
    QAction *edit = menu.addAction(Texts::editRequirements);
    QAction *remove = nullptr;
    const QListWidgetItem *item = ListRequirements->itemAt(at);
    if (item && item->data(Qt::UserRole).isValid())
        remove = menu.addAction(Texts::removeRequirement);
    QAction *chosen = menu.exec(ListRequirements->viewport()->mapToGlobal(at));
    if (chosen == edit) {
        BtEditClick();
    } else if (chosen && chosen == remove) {
        RemoveRequirement(RequirementKind(item->data(Qt::UserRole).toInt()));
    }
}

void TFormRequirements::RemoveRequirement(RequirementKind kind) {
    if (!requirements_[kind])
        return;
    Requirements fewer = requirements_;
    fewer[kind].reset();
    SetRequirements(fewer);
    emit requirementsChanged();
}

// The list takes the width and what the verdict and the buttons leave of the height.
void TFormRequirements::FormResize() {
    const int W = width(), H = height();
    const int Hb = BtPrint->height();
    const int listWidth = ListRequirements->width();
    ListRequirements->setGeometry(0, 0, W, std::max(0, int(H - 2.5 * Hb)));
    if (ListRequirements->width() != listWidth) {
        fitLines();
        refresh();
    }
    LbVerdict->setGeometry(10, int(H - 2.35 * Hb), W - 20, LbVerdict->height());
    BtPrint->move(W - BtPrint->width() - 10, int(H - 1.25 * Hb));
    BtEdit->move(BtPrint->x() - BtEdit->width() - 10, int(H - 1.25 * Hb));
    Label1->move(10, int(H - 1.25 * Label1->height()));
}

void TFormRequirements::BtPrintClick() {
    try {
        if (!printer)
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!RunPrintDialog(*printer, this))
            return;
        NamePrintJob(*printer, QStringLiteral("Cahier des charges"), windowTitle());
        QPainter painter;
        if (!painter.begin(printer.get()))
            throw std::runtime_error("Impression impossible : l'imprimante ne démarre pas.");
        const QRect page = painter.viewport();
        const int margin = page.width() / 10;
        QFont font = painter.font();
        font.setPointSizeF(11);
        painter.setFont(font);
        const int step = painter.fontMetrics().lineSpacing() * 3 / 2;
        int y = margin;
        QStringList lines = Lines();
        if (!LbVerdict->text().isEmpty())
            lines << QString() << LbVerdict->text();
        for (const QString &line : lines) {
            painter.drawText(margin, y, line);
            y += step;
        }
        painter.end();
    } catch (const std::exception &error) {
        ShowException(this, error);
    }
}

void TFormRequirements::ListDblClick() {
    QStringList lines = Lines();
    if (!LbVerdict->text().isEmpty())
        lines << LbVerdict->text();
    QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    Label1->setText(Texts::requirementsCopied);
    Label1->resize(Label1->sizeHint().width(), Label1->height());
    if (!Timer1->isActive())
        Timer1->start();
}
