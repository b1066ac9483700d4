#pragma once

#include "Requirements.h"
#include "ResultWindow.h"

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Ui {
class TFormRequirements;
}

// The small dialog that edits every bound at once: one box a requirement, empty for none.
class TFormRequirementEditor : public QDialog {
    Q_OBJECT
public:
    explicit TFormRequirementEditor(const Requirements &requirements, QWidget *parent = nullptr);

    std::array<QLineEdit *, requirementCount> Edits{};
    QPushButton *BtOk, *BtCancel;

    // Every box read and checked; the first refused is said so, takes the focus, and the dialog
    // stays open with nothing taken.
    void BtOkClick();
    const Requirements &Result() const { return result_; }

private:
    Requirements result_;
};

// "Cahier des charges": one line a requirement set, the value of the last run beside its bound,
// ✓ or ✗, or "Non mesurable"; the requirements are edited here and saved with the exercise.
class TFormRequirements : public ResultWindow {
    Q_OBJECT
public:
    explicit TFormRequirements(QWidget *parent = nullptr);
    ~TFormRequirements() override;

    QListWidget *ListRequirements;
    QLabel *LbVerdict;
    QPushButton *BtEdit;

    const Requirements &CurrentRequirements() const { return requirements_; }
    // Bounds already checked (an exercise file, the editor): taken, and the lines redone.
    void SetRequirements(const Requirements &requirements);

    // The run's result is kept; the lines are redone only while the window is out and some
    // requirement is set.
    void ShowResult(const std::shared_ptr<const RunResult> &result);
    void ShowOrHide(bool ticked);

    // The editor, modal; its bounds are taken on OK.
    void BtEditClick();
    // "Retirer cette exigence", from a line's context menu.
    void RemoveRequirement(RequirementKind kind);
    // Tests edit through this seam instead of the modal dialog: it gets the dialog, made and
    // filled, and says whether to run it as if OK had been pressed.
    using EditorHook = std::function<void(TFormRequirementEditor &)>;
    void SetEditorHook(EditorHook hook) { editorHook_ = std::move(hook); }

    void FormResize() override;
    void BtPrintClick() override;
    // The lines as text on the clipboard.
    void ListDblClick();

    // The lines now, each whole on one line as it is copied and printed (the list may break a
    // long one onto rows of its own).
    QStringList Lines() const { return lines_; }

signals:
    // The user changed the requirements.
    void requirementsChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setUpConnections();
    void refresh();
    void contextMenu(const QPoint &at);
    void fitLines();
    QString shown(int row, const QString &line) const;

    std::unique_ptr<Ui::TFormRequirements> ui;
    Requirements requirements_;
    std::shared_ptr<const RunResult> result_;
    EditorHook editorHook_;
    QStringList lines_;
    // Where a line is too long for the list's width, whatever its value: its bound as the
    // beginning of `lines_`'s text, and that beginning broken into rows, the value on a row
    // after them. Found when the bounds or the width change, not at each move of a drag.
    struct Break {
        QString bound, rows;
    };
    std::vector<Break> breaks_;
};
