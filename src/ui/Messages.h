#pragma once

#include <QString>
#include <QStringList>

#include <cerrno>
#include <exception>
#include <functional>

class QWidget;

// One place for every message box, so that tests can capture them instead of blocking.
enum class MessageKind {
    Error,       // a user error: modal "Erreur" box with one OK button
    Exception,   // the application's standard exception display, titled with the application name
    Information, // a plain notice with one OK button
};

using MessageHook =
    std::function<void(MessageKind kind, const QString &title, const QString &text)>;

// Replaces the real boxes (tests); an empty hook brings them back.
void SetMessageHook(MessageHook hook);

void ShowError(QWidget *parent, const QString &text);
void ShowException(QWidget *parent, const std::exception &error);
void ShowException(QWidget *parent, const QString &text);

void ShowInformation(QWidget *parent, const QString &title, const QString &text);

// A question with "Ok" and "Annuler"; true on Ok. Tests answer it through their own hook.
using QuestionHook = std::function<bool(const QString &title, const QString &text)>;
void SetQuestionHook(QuestionHook hook);
bool AskOkCancel(QWidget *parent, const QString &title, const QString &text);

// The pole map's Ziegler–Nichols setting.
// "La borne max. de K passe de 10 à 20." and the like.
QString WidenedBoundText(const QString &parameter, bool upper, const QString &from,
                         const QString &to);

// The proposal: Ku and ωu, then the three values with their rules, N kept, and the bounds that
// will be widened.
// With N = 0 the derivative term vanishes whatever ωd: the box says so. Ku is the pure gain's;
// when the current corrector is not K alone, the box says the pole map's "K limite", taken
// with it, can differ.
QString ZieglerNicholsText(const QString &Ku, const QString &wu, const QString &K,
                           const QString &wi, const QString &wd, const QString &N,
                           bool noDerivative, bool proportionalNow, const QStringList &widened);

// Under the ωd slider while ωd = 0 and N ≠ 0: the derivative branch is the constant gain N.
QString EffectiveCorrectorText(QChar letter);

// ---- The texts of the refusals, shared by the windows and the exercise files ----------------

namespace Texts {
inline const QString outsideBounds =
    QStringLiteral("Doit être compris entre bornes min. et max. !");
inline const QString lowerAboveUpper = QStringLiteral("Borne supérieure au max. !");
inline const QString upperBelowLower = QStringLiteral("Borne inférieure au min. !");
inline const QString badPolynomial = QStringLiteral("Polynôme incorrect !");
inline const QString numeratorDegree =
    QStringLiteral("Le degré du numérateur doit être inférieur ou égal à celui du dénominateur");
inline const QString pointCountRange =
    QStringLiteral("Valeur incorrecte\nIntervalle autorisé : [50,2000]");
inline const QString wminNotPositive =
    QStringLiteral("Pulsation minimale : Valeur incorrecte\nPulsation négative ?");
inline const QString wmaxNotAboveWmin = QStringLiteral(
    "Pulsation maximale : Valeur incorrecte\nDoit être supérieure à la pulsation minimale.");
inline const QString TmaxNotPositive =
    QStringLiteral("Durée de simulation : Valeur incorrecte\nTemps négatif ou nul ?");
inline const QString dtRange = QStringLiteral("Valeur incorrecte\nIntervalle autorisé : [1µs,1s]");
inline const QString tooManySamples =
    QStringLiteral("Trop de points de simulation (plus de 1\u00a0000\u00a0000)\nAugmenter la "
                   "période d'échantillonnage ou réduire la durée.");

// The loop's realism: disturbance, noise, actuator and set-point weights.
inline const QString limitsOrder =
    QStringLiteral("Saturation : Valeur incorrecte\nU min doit être inférieur à U max.");
inline const QString noiseNegative =
    QStringLiteral("Bruit de mesure : Valeur incorrecte\nÉcart type négatif ?");
inline const QString disturbanceTimeOutside =
    QStringLiteral("Instant de la perturbation : Valeur incorrecte\nDoit être compris entre 0 et "
                   "la durée de simulation.");
inline const QString trackingTimeNotPositive =
    QStringLiteral("Temps de poursuite Tt : Valeur incorrecte\nTemps négatif ou nul ?");
inline const QString loopWorkTooLarge = QStringLiteral(
    "Trop de calcul : la simulation de la boucle avec perturbation ou saturation double celui "
    "de la réponse indicielle.\nAugmenter la période d'échantillonnage ou réduire la durée.");
inline const QString plantWorkTooLarge =
    QStringLiteral("Trop de calcul : la réponse du procédé seul s'ajoute au calcul de la boucle.\n"
                   "Augmenter la période d'échantillonnage ou réduire la durée.");
inline const QString notFinite = QStringLiteral("Valeur incorrecte\nNombre trop grand ?");

// French digit groups, with no-break spaces: 1 000 000.
inline QString Grouped(long long n) {
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert(at, QChar(0x00a0));
    return digits;
}

// The work bound, samples × (order + 1): the most samples for a plant of this order.
inline QString TooManySamplesForOrder(int order, long long mostSamples) {
    return QStringLiteral("Trop de points de simulation pour un procédé d'ordre %1 (plus de "
                          "%2)\nAugmenter la période d'échantillonnage ou réduire la durée.")
        .arg(Grouped(order), Grouped(mostSamples));
}

// The highest order for `samples` periods; with no samples, the highest order of all.
inline QString OrderTooHigh(int mostOrder, long long samples) {
    if (samples <= 0)
        return QStringLiteral("Ordre du procédé trop élevé (au plus %1)\nRéduire l'ordre du "
                              "dénominateur.")
            .arg(Grouped(mostOrder));
    return QStringLiteral("Ordre du procédé trop élevé pour %1 points de simulation (au plus "
                          "%2)\nRéduire l'ordre, ou, dans Options..., augmenter la période "
                          "d'échantillonnage ou réduire la durée.")
        .arg(Grouped(samples), Grouped(mostOrder));
}

// Beyond it the phase crossovers inside a sweep would be counted in millions.
inline constexpr double maxDelay = 1000.0;
inline const QString delayRange =
    QStringLiteral("Le retard τ doit être compris entre 0 et 1000 s (0 : procédé sans retard).");
// Below it the Padé fraction's highest coefficients, τ^n, leave the range of the numbers.
inline constexpr double minDelay = 1e-9;
inline const QString delayTooShort = QStringLiteral(
    "Un retard τ si court ne se calcule pas : taper 0 (procédé sans retard) ou au moins 1e-9 s.");

inline const QString zieglerNicholsTitle = QStringLiteral("Réglage de Ziegler–Nichols");
inline const QString noUltimateGain =
    QStringLiteral("Pas de gain limite : la boucle reste stable pour tout K");

inline const QString proposeModelTitle = QStringLiteral("Modèle identifié");
// The numerator, the denominator and τ as they will be typed.
inline const QString proposeModel =
    QStringLiteral("Remplacer le procédé par le modèle identifié ?\n\nNumérateur : %1\n"
                   "Dénominateur : %2\nRetard τ : %3 s");
} // namespace Texts

namespace Texts {
// What escaped an event handler without a text of its own.
inline const QString outOfMemory =
    QStringLiteral("Mémoire insuffisante : l'action a été abandonnée.");
inline const QString unexpectedError =
    QStringLiteral("Erreur inattendue : l'action a été abandonnée.");
} // namespace Texts

namespace Texts {
inline const QString unknownImageFormat = QStringLiteral(
    "Format d'image inconnu : « %1 ».\nChoisir un nom de fichier en .png, .svg ou .pdf.");
inline const QString imageNotMade = QStringLiteral("L'image n'a pas pu être dessinée.");
} // namespace Texts

// The exercise file's grammar: each refusal names its line (and its key, when it has one).
namespace Texts {
// After the value, quoted, or the name of what does not read.
inline const QString exerciseNotANumber =
    QStringLiteral(" n'est pas une valeur numérique correcte (avec un point décimal).");
inline const QString exerciseBadLine =
    QStringLiteral("Ligne illisible : ni [section], ni « clé = valeur », ni commentaire.");
inline const QString exerciseBadSection =
    QStringLiteral("Section mal écrite : [nom] attendu, seul sur sa ligne.");
inline const QString exerciseUnclosedQuote =
    QStringLiteral("Guillemet non fermé : une valeur s'écrit sur une seule ligne.");
inline const QString exerciseBadEscape = QStringLiteral(
    "Barre oblique inverse isolée : seuls \\\\ et \\\" s'écrivent ainsi dans une valeur.");
// After the value, quoted.
inline const QString exerciseTypedValue =
    QStringLiteral(" : une valeur ne commence pas par « @ » (nombre, liste entre guillemets, "
                   "oui ou non attendus).");
} // namespace Texts

// Saves and exports: "%1" is the file's name, "%2" the cause.
namespace Texts {
inline const QString cannotSave = QStringLiteral("Impossible d'enregistrer « %1 » : %2.");
inline const QString saveNoFolder = QStringLiteral("le dossier « %1 » n'existe pas");
inline const QString saveFolderNotAFolder = QStringLiteral("« %1 » n'est pas un dossier");
inline const QString saveFolderNotWritable =
    QStringLiteral("le dossier « %1 » n'est pas accessible en écriture");
inline const QString saveReadOnlyFile = QStringLiteral("le fichier est en lecture seule");
inline const QString saveOverFolder =
    QStringLiteral("ce nom est celui d'un dossier ; choisir un nom de fichier");
inline const QString saveOverDevice =
    QStringLiteral("ce nom est celui d'un périphérique, qui ne sera pas remplacé");
inline const QString saveOverFifo =
    QStringLiteral("ce nom est celui d'un tube nommé (FIFO), qui ne sera pas remplacé");
inline const QString saveOverSpecial =
    QStringLiteral("ce nom n'est pas celui d'un fichier ordinaire ; il ne sera pas remplacé");
inline const QString saveLinkLoop =
    QStringLiteral("les liens symboliques de ce nom forment une boucle");
inline const QString saveFailed = QStringLiteral(
    "L'enregistrement de « %1 » dans le dossier « %2 » a échoué : aucun fichier n'a été modifié.");
inline const QString diskFull = QStringLiteral("Le disque est plein.");
inline const QString quotaExceeded = QStringLiteral("Le quota de disque est dépassé.");
inline const QString fileTooLarge = QStringLiteral("Le fichier dépasse la taille permise.");
inline const QString inputOutputError = QStringLiteral("Erreur d'entrée-sortie sur le disque.");
inline const QString readOnlyDisk = QStringLiteral("Le disque est en lecture seule.");
inline const QString nameTooLong = QStringLiteral("Le nom du fichier est trop long.");
inline const QString tooManyOpenFiles = QStringLiteral("Trop de fichiers sont ouverts.");
inline const QString notEnoughMemory = QStringLiteral("La mémoire est insuffisante.");
inline const QString accessRefused = QStringLiteral("Le système refuse l'accès.");
// The system's cause of a failed open, write or rename (an errno), in French; empty when it is
// not a common one. Never the system's own words (errorString()), which are English.
inline QString SystemCause(int error) {
    switch (error) {
    case ENOSPC:
        return diskFull;
    case EDQUOT:
        return quotaExceeded;
    case EFBIG:
        return fileTooLarge;
    case EIO:
        return inputOutputError;
    case EROFS:
        return readOnlyDisk;
    case ENAMETOOLONG:
        return nameTooLong;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case ENOMEM:
        return notEnoughMemory;
    case EACCES:
    case EPERM:
        return accessRefused;
    default:
        return {};
    }
}
// The step that failed, when the system's cause is none of the above.
inline const QString saveStepContent =
    QStringLiteral("Le contenu du fichier n'a pas pu être produit.");
inline const QString saveStepWrite = QStringLiteral("L'écriture dans le fichier a échoué.");
inline const QString saveStepReplace =
    QStringLiteral("Le fichier écrit n'a pas pu prendre la place de l'ancien.");
// Opening an exercise: "%1" is the cause.
inline const QString readFailed = QStringLiteral("Lecture impossible : %1");
inline const QString readNotPermitted =
    QStringLiteral("Le fichier n'est pas accessible en lecture.");
inline const QString readStepFailed = QStringLiteral("Le fichier n'a pas pu être ouvert.");
} // namespace Texts

namespace Texts {
inline const QString openLinkLoop =
    QStringLiteral("Les liens symboliques de ce nom forment une boucle : aucun fichier au bout.");
inline const QString openDanglingLink =
    QStringLiteral("Ce lien symbolique mène à un fichier qui n'existe pas.");
} // namespace Texts

namespace Texts {
// "%1": the computation's own message ("Division par zéro"…).
inline const QString exerciseDoesNotRun = QStringLiteral(
    "Avec ce procédé et ce correcteur, le calcul de la boucle échoue : %1.\nCorriger "
    "le procédé, le correcteur ou les options dans le fichier.");
} // namespace Texts

// A hidden plant: in the file, coded so that it does not read at a glance; in the windows,
// left out of every text.
namespace Texts {
inline const QString hiddenBox = QStringLiteral("masqué");
inline const QString hiddenPlant = QStringLiteral("Procédé masqué : à identifier");
inline const QString hiddenLoopPlant = QStringLiteral("G(%1) masqué");
inline const QString hiddenFileComment =
    QStringLiteral("; procédé masqué : codé pour ne pas se lire d'un coup d'œil, ce n'est pas\n"
                   "; un secret (le code est celui du programme, sans clé) ; variable : s ou p");
inline const QString hiddenWithClearKeys =
    QStringLiteral("Un procédé masqué ne s'écrit pas aussi en clair : retirer les clés "
                   "« numerateur », « denominateur » et « retard » de [procede].");
inline const QString hiddenNotBase64 =
    QStringLiteral("Procédé masqué illisible : ce n'est pas un texte codé par ce programme.");
inline const QString hiddenDamaged =
    QStringLiteral("Procédé masqué endommagé (sa somme de contrôle ne correspond pas) : le "
                   "texte a été modifié ou tronqué, il ne peut pas être relu.");
// "%1": the rule's own message, about the plant that the file hides.
inline const QString hiddenRefused = QStringLiteral("Procédé masqué refusé : %1");
// The delay under the checksum does not read: the code is whole, its plant is not one.
inline const QString hiddenDelayNotANumber = QStringLiteral("Le retard τ") + exerciseNotANumber;
inline const QString hiddenModelGap = QStringLiteral("Écart au procédé masqué : %1 (de 0 à %2 s)");
inline const QString hiddenProposeModel = QStringLiteral(
    "\n\nLe procédé masqué sera remplacé : il ne pourra plus être retrouvé dans cette séance.");
inline const QString hiddenOutOfFrame =
    QStringLiteral("Hors du cadre : %1 point(s) (menu « Tout afficher »)");
inline const QString hiddenNoAsymptotes =
    QStringLiteral("Tracé asymptotique indisponible : le procédé est masqué");
inline const QString hiddenCopyWritten = QStringLiteral("Copie masquée écrite : %1\n");
inline const QString hiddenCopyOverExercise = QStringLiteral(
    "c'est l'exercice lui-même, dont le procédé en clair serait perdu ; choisir un autre nom "
    "pour la copie masquée");
} // namespace Texts

// The About box's line under the author's: the version of this build.
namespace Texts {
inline const QString aboutVersion = QStringLiteral("Version %1");
} // namespace Texts

// The command line, on the terminal.
namespace Texts {
// Every form the command line takes, each option named; the manual's synopsis says the same.
inline const QString commandLineUsage =
    QStringLiteral("Utilisation : pid [options de Qt] [--] [exercice.pid]\n"
                   "              pid -h | --help | -v | --version\n"
                   "              pid --masquer exercice.pid copie.pid\n");
inline const QString commandLineHelp =
    commandLineUsage +
    QStringLiteral("Simulateur interactif de boucle d'asservissement à correcteur PID.\n"
                   "\n"
                   "  exercice.pid   ouvre cet exercice au démarrage\n"
                   "  -h, --help     affiche cette aide\n"
                   "  -v, --version  affiche la version\n"
                   "  --masquer exercice.pid copie.pid  écrit une copie de l'exercice, son "
                   "procédé masqué\n"
                   "  --             termine les options : ce qui suit est un nom de fichier\n"
                   "  options de Qt  -display, -platform, -style… : transmises à la "
                   "bibliothèque\n");
inline const QString commandLineUnknownOption = QStringLiteral("option inconnue « %1 »");
inline const QString commandLineNoValue = QStringLiteral("l'option « %1 » attend une valeur");
inline const QString commandLineOneExercise = QStringLiteral("un seul exercice à la fois");
inline const QString commandLineEmpty = QStringLiteral("argument vide");
inline const QString commandLineHiddenFiles =
    QStringLiteral("l'option « --masquer » attend deux fichiers : l'exercice et sa copie masquée");
inline QString CommandLineRefusal(const QString &why) {
    return QStringLiteral("pid : %1\n").arg(why) + commandLineUsage +
           QStringLiteral("Essayez « pid --help ».\n");
}

// The checklist "Cahier des charges" and its editor.
inline const QString noRequirement =
    QStringLiteral("Aucune exigence : « Modifier… » ou clic droit pour en fixer.");
inline const QString requirementsMetCount = QStringLiteral("%1 exigence(s) respectée(s) sur %2");
inline const QString editRequirements = QStringLiteral("Modifier le cahier des charges…");
inline const QString removeRequirement = QStringLiteral("Retirer cette exigence");
inline const QString requirementsCopied = QStringLiteral("Copie dans le presse-papier");
inline const QString requirementEditorHint =
    QStringLiteral("Laisser une case vide pour ne rien exiger.");
// "Dépassement : <the rule's message>"
inline QString RequirementRefused(const QString &label, const QString &message) {
    return label + QStringLiteral(" : Valeur incorrecte\n") + message;
}
} // namespace Texts
