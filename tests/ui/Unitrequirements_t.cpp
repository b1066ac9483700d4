#include "AppSetup.h"
#include "FileBytes.h"
#include "LargeScreen.h"
#include "Messages.h"
#include "NumberText.h"
#include "PrintCheck.h"
#include "Program.h"
#include "charts/ForbiddenRegions.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class UnitrequirementsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    QStringList messages;
    QTemporaryDir dir;

    TForm1 &main() { return program->Form1; }
    TFormRequirements &checklist() { return program->FormRequirements; }

    static QString Typed(const char *text) {
        return QString::fromLatin1(text).replace(u'.', QLatin1Char(LocaleDecimalSeparator()));
    }
    void Enter(QLineEdit *box, const char *text, void (TForm1::*exit)(QObject *)) {
        box->setText(Typed(text));
        (main().*exit)(box);
    }
    // Through the editor, as a user fills its boxes and presses OK.
    bool Edit(const std::vector<std::pair<RequirementKind, const char *>> &boxes) {
        bool accepted = false;
        checklist().SetEditorHook([&](TFormRequirementEditor &editor) {
            for (const auto &[kind, text] : boxes)
                editor.Edits[std::size_t(kind)]->setText(Typed(text));
            editor.BtOkClick();
            accepted = editor.result() == QDialog::Accepted;
        });
        checklist().BtEditClick();
        checklist().SetEditorHook({});
        return accepted;
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QString Example(const char *name) {
        return QStringLiteral(PID_SOURCE_DIR "/examples/") + QString::fromLatin1(name);
    }
    // 1/(s + 1)³ under the gain alone.
    void SetLag(const char *K) {
        Enter(main().EdDen, "1;3;3;1", &TForm1::EdDenExit);
        Enter(main().EdI, "0", &TForm1::EdKExit);
        Enter(main().EdK, K, &TForm1::EdKExit);
    }

private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    void init() {
        messages.clear();
        SetMessageHook(
            [this](MessageKind, const QString &, const QString &text) { messages << text; });
        program = std::make_unique<Program>();
        main().show();
        QVERIFY(QTest::qWaitForWindowActive(&main()));
    }

    void cleanup() {
        program.reset();
        SetMessageHook({});
    }

    // Nothing of the requirements shows until the box is ticked, and none is set.
    void theBoxIsUntickedAtStartUp() {
        TForm1 &f = main();
        QCOMPARE(f.CbRequirements->text(), QStringLiteral("Exigences"));
        QVERIFY(f.CbRequirements->sizeHint().width() <= f.CbRequirements->width());
        QCOMPARE(f.CbRequirements->parentWidget(), f.GroupBox5);
        QVERIFY(f.GroupBox5->geometry().contains(
            f.CbRequirements->geometry().translated(f.GroupBox5->geometry().topLeft())));
        QVERIFY(!f.CbRequirements->isChecked());
        f.Button2Click();
        QVERIFY(!checklist().isVisible());
        QVERIFY(!checklist().CurrentRequirements().any());
        QVERIFY(!f.CurrentExercise().requirements.any());
        QCOMPARE(checklist().windowTitle(), QStringLiteral("Cahier des charges"));
        f.CbRequirements->click();
        QVERIFY(checklist().isVisible());
        QCOMPARE(checklist().Lines(), QStringList{Texts::noRequirement});
        f.CbRequirements->click();
        QVERIFY(!checklist().isVisible());
    }

    // Regions exist only once a requirement applies to their chart, and show while the box is
    // ticked; without requirements no chart gains anything.
    void theRegionsFollowTheRequirementsAndTheBox() {
        SetLag("2");
        for (QCheckBox *box : {main().CbBlack, main().CbPoles})
            box->click();
        main().CbRequirements->click();
        QVERIFY(!program->Form2.Regions && !program->Form3.Regions && !program->FormPoles.Regions);
        QVERIFY(Edit({{RequirementKind::Overshoot, "10"}, {RequirementKind::Damping, "0.5"}}));
        QVERIFY(program->Form2.Regions && !program->Form2.Regions->empty());
        QVERIFY(program->FormPoles.Regions && !program->FormPoles.Regions->empty());
        QVERIFY(!program->Form3.Regions); // nothing asked of the frequency response
        main().CbRequirements->click();
        QVERIFY(program->Form2.Regions->empty() && program->FormPoles.Regions->empty());
        main().CbRequirements->click();
        QVERIFY(!program->Form2.Regions->empty());
        // One line taken away from its menu takes its region with it.
        checklist().RemoveRequirement(RequirementKind::Damping);
        QCOMPARE(checklist().Lines().size(), 1);
        QVERIFY(program->FormPoles.Regions->empty() && !program->Form2.Regions->empty());
        QVERIFY(Edit({{RequirementKind::Overshoot, ""}}));
        QVERIFY(program->Form2.Regions->empty());
        QCOMPARE(checklist().Lines(), QStringList{Texts::noRequirement});
    }

    // |U|'s bands come and go with its curve; the disturbance's bounds show only while a
    // disturbance acts.
    void theCommandAndDisturbanceRegionsFollowWhatTheyBound() {
        SetLag("2");
        QVERIFY(!main().CBU->isChecked());
        main().CbRequirements->click();
        QVERIFY(Edit({{RequirementKind::Command, "3"}}));
        ForbiddenRegions *const &regions = program->Form2.Regions;
        QVERIFY(!regions || regions->empty());
        main().CBU->click();
        QVERIFY(regions && !regions->empty());
        main().CBU->click();
        QVERIFY(regions->empty());
        QVERIFY(Edit({{RequirementKind::Command, ""},
                      {RequirementKind::Deviation, "0.2"},
                      {RequirementKind::Recovery, "5"}}));
        QVERIFY(regions->empty());
        LoopRealism late;
        late.disturbance = 0.3, late.disturbanceTime = 20;
        program->FormRealism.SetRealism(late);
        main().Button2Click();
        QVERIFY(!regions->empty());
        program->FormRealism.SetRealism({});
        main().Button2Click();
        QVERIFY(regions->empty());
        QVERIFY(messages.isEmpty());
    }

    // The step's template bounds the loop's answer to its step: a ramp, a parabola and the
    // plant's own response show none of it, while |U|'s bands stay with the U curve.
    void theStepTemplateIsTheLoopsStepOnly() {
        SetLag("2");
        main().CBU->click();
        main().CbRequirements->click();
        QVERIFY(Edit({{RequirementKind::Overshoot, "10"}, {RequirementKind::SettlingTime, "8"}}));
        TForm2 &w = program->Form2;
        QVERIFY(w.Regions && !w.Regions->empty());
        TFormOptions &o = program->FormOptions;
        for (SetPoint input : {SetPoint::Ramp, SetPoint::Parabola}) {
            o.SetSettings(o.Settings(), o.Aids(), input);
            main().Button2Click();
            QVERIFY(w.Regions->empty());
        }
        QVERIFY(Edit({{RequirementKind::Command, "3"}}));
        QVERIFY(!w.Regions->empty());
        QVERIFY(Edit({{RequirementKind::Command, ""}}));
        o.SetSettings(o.Settings(), o.Aids(), SetPoint::Step);
        main().Button2Click();
        QVERIFY(!w.Regions->empty());
        w.PlantAloneAction->trigger();
        QVERIFY(w.Regions->empty());
        w.PlantAloneAction->trigger();
        QVERIFY(!w.Regions->empty());
        QVERIFY(messages.isEmpty());
    }

    // Every line whole at any size the window takes: a line too long for the width wraps onto
    // rows of its own instead of running off sideways.
    void everyLineIsReadableAtEverySize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addRow("design") << QSize(); // as the window is made
        QTest::addRow("shrunk on 1366 x 768") << QSize(260, 250);
        QTest::addRow("smallest") << QSize(200, 200);
    }
    void everyLineIsReadableAtEverySize() {
        QFETCH(QSize, size);
        SetLag("9"); // unstable: the longest texts, "Non mesurable"
        main().CbRequirements->click();
        std::vector<std::pair<RequirementKind, const char *>> all;
        const char *bounds[] = {"12.5", "2.25", "12.5",  "0.015", "25.5",  "45.5", "10.5",
                                "1.25", "2.35", "0.525", "0.325", "0.125", "12.5"};
        for (std::size_t i = 0; i < requirementCount; ++i)
            all.emplace_back(RequirementKind(i), bounds[i]);
        QVERIFY(Edit(all));
        if (size.isValid())
            checklist().resize(size);
        QTest::qWait(50); // the list lays its rows out after the resize
        QListWidget *list = checklist().ListRequirements;
        QCOMPARE(list->count(), int(requirementCount));
        const int width = list->viewport()->width();
        bool wrapped = false;
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualRect(list->model()->index(i, 0));
            const QString text = list->item(i)->text();
            const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, row.width(), 10000),
                                                                  Qt::TextWordWrap, text);
            QVERIFY2(row.left() >= 0 && row.right() < width, qPrintable(text));
            QCOMPARE(QString(text).replace(u'\n', u' '), checklist().Lines()[i]);
            // A glyph of a fallback font (ζ, ✓) may stand a pixel taller than the list's own.
            QVERIFY2(needed.height() <= row.height() + 1, qPrintable(text));
            wrapped =
                wrapped || needed.height() > list->fontMetrics().boundingRect(text).height() + 1;
        }
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(wrapped, size.isValid());
    }

    // The print button puts the lines on one page, the job titled as the window.
    void printingGivesOnePage() {
        SetLag("2");
        main().CbRequirements->click();
        QVERIFY(Edit({{RequirementKind::PhaseMargin, "45"}}));
        const QString pdf = Path("cahier.pdf");
        PdfPrinterSeam seam(pdf);
        checklist().BtPrint->click();
        QCOMPARE(seam.shown, 1);
        QCOMPARE(PdfPageCount(pdf), 1);
        QCOMPARE(PdfTitle(pdf), QStringLiteral("Cahier des charges"));
        QVERIFY(messages.isEmpty());
    }

    // PM of K/(s + 1)³: 27.1° at K = 4, 67.5° at K = 2.
    void aSliderMoveTurnsALineFromNotMetToMet() {
        SetLag("4");
        main().CbRequirements->click();
        QVERIFY(Edit({{RequirementKind::PhaseMargin, "45"}}));
        QCOMPARE(checklist().Lines().size(), 1);
        QVERIFY2(checklist().Lines()[0].endsWith(QStringLiteral(" ✗")),
                 qPrintable(checklist().Lines()[0]));
        QVERIFY(checklist().Lines()[0].startsWith(QStringLiteral("Marge de phase ≥ 45° : 27")));
        QVERIFY(checklist().LbVerdict->text() != QString::fromUtf8(allMetText));
        main().ScrollBarK->setValue(200); // K = 2 on 0..10
        QVERIFY2(checklist().Lines()[0].endsWith(QStringLiteral(" ✓")),
                 qPrintable(checklist().Lines()[0]));
        QCOMPARE(checklist().LbVerdict->text(), QString::fromUtf8(allMetText));
        QVERIFY(messages.isEmpty());
    }

    void theEditorRefusesABadValueAndChangesNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addRow("negative overshoot") << int(RequirementKind::Overshoot) << "-5";
        QTest::addRow("damping above one") << int(RequirementKind::Damping) << "1.5";
        QTest::addRow("settling time zero") << int(RequirementKind::SettlingTime) << "0";
        QTest::addRow("not a number") << int(RequirementKind::GainMargin) << "beaucoup";
    }
    void theEditorRefusesABadValueAndChangesNothing() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        SetLag("2");
        main().CbRequirements->click();
        QVERIFY(Edit({{RequirementKind::PhaseMargin, "45"}}));
        const QStringList before = checklist().Lines();
        QSignalSpy changed(&checklist(), &TFormRequirements::requirementsChanged);
        const QByteArray typed = text.toUtf8();
        QVERIFY(!Edit({{RequirementKind::Overshoot, "10"}, {RequirementKind(kind), typed}}));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QString::fromUtf8(requirementInfo[kind].label)),
                 qPrintable(messages[0]));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(checklist().Lines(), before);
    }

    // The file's requirements show on opening; saving writes their section back as it was, and
    // the file saved opens and saves again to the same bytes.
    void aFileWithRequirementsShowsThemAndSavesThemBack() {
        const QByteArray sample = ReadAll(Example("cahier-marges.pid"));
        QVERIFY(main().OpenExercise(Example("cahier-marges.pid")));
        QVERIFY(main().CbRequirements->isChecked());
        QVERIFY(checklist().isVisible());
        const QStringList lines = checklist().Lines();
        QCOMPARE(lines.size(), 3);
        // The margins at their crossovers on Bode, the Q contour and the margins' box on Black.
        QVERIFY(program->Form5.PhaseRegions && !program->Form5.PhaseRegions->empty());
        QVERIFY(program->Form5.GainRegions && !program->Form5.GainRegions->empty());
        QVERIFY(program->Form3.Regions && !program->Form3.Regions->empty());
        QVERIFY(lines[0].startsWith(QStringLiteral("Marge de phase ≥ 45° : ")));
        QVERIFY(main().SaveExercise(Path("saved.pid")));
        const QByteArray saved = ReadAll(Path("saved.pid"));
        const auto section = [](const QByteArray &text) {
            return text.mid(text.indexOf("[cahier]"));
        };
        QCOMPARE(section(saved), section(sample));
        QVERIFY(main().OpenExercise(Path("saved.pid")));
        QVERIFY(main().SaveExercise(Path("again.pid")));
        QCOMPARE(ReadAll(Path("again.pid")), saved);
        // A file without them takes them away, and the checklist with them.
        QVERIFY(main().OpenExercise(Example("retard-troisieme-ordre.pid")));
        QVERIFY(!checklist().CurrentRequirements().any());
        QVERIFY(!main().CbRequirements->isChecked());
        QVERIFY(!checklist().isVisible());
        QVERIFY(messages.isEmpty());
    }

    // Each sample starts with some line not met, and the tuning its comment hints at meets all.
    void theSamplesCanBeMet_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("tuning"); // K, ωi, ωd, N
        QTest::addRow("step") << "cahier-reponse-indicielle.pid"
                              << QStringList{"1", "0.4", "2", "10"};
        QTest::addRow("margins") << "cahier-marges.pid" << QStringList{"1.5", "0.3", "0", "0"};
    }
    void theSamplesCanBeMet() {
        QFETCH(QString, file);
        QFETCH(QStringList, tuning);
        QVERIFY(main().OpenExercise(QStringLiteral(PID_SOURCE_DIR "/examples/") + file));
        QVERIFY(checklist().isVisible());
        QVERIFY(checklist().Lines().join(u'\n').contains(QStringLiteral("✗")));
        Enter(main().EdK, qPrintable(tuning[0]), &TForm1::EdKExit);
        Enter(main().EdI, qPrintable(tuning[1]), &TForm1::EdKExit);
        Enter(main().EdD, qPrintable(tuning[2]), &TForm1::EdKExit);
        main().EdN->setText(Typed(qPrintable(tuning[3])));
        QTest::keyClick(main().EdN, Qt::Key_Return);
        const QString all = checklist().Lines().join(u'\n');
        QVERIFY2(!all.contains(QStringLiteral("✗")) &&
                     !all.contains(QString::fromUtf8(notMeasurableText)),
                 qPrintable(all));
        QCOMPARE(checklist().LbVerdict->text(), QString::fromUtf8(allMetText));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }
};

QTEST_MAIN_LARGE_SCREEN(UnitrequirementsTest)
#include "Unitrequirements_t.moc"
