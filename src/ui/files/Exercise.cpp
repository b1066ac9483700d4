#include "Exercise.h"

#include "Delay.h"

#include "Analysis.h"
#include "Errors.h"
#include "InputRules.h"
#include "Messages.h"
#include "Polynomial.h"
#include "RootLocus.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

bool Exercise::operator==(const Exercise &o) const {
    const SimulationSettings &a = settings, &b = o.settings;
    return numerator == o.numerator && denominator == o.denominator && symbol == o.symbol &&
           hidden == o.hidden && K == o.K && wi == o.wi && wd == o.wd && N == o.N &&
           delay == o.delay && plots == o.plots && a.wmin == b.wmin && a.wmax == b.wmax &&
           a.pointCount == b.pointCount && a.Tmax == b.Tmax && a.dt == b.dt && aids == o.aids &&
           realism == o.realism && requirements == o.requirements;
}

namespace {
// Every key of the format, in the order they are written and checked.
namespace key {
const QString version = QStringLiteral("exercice/version");
const QString numerator = QStringLiteral("procede/numerateur");
const QString denominator = QStringLiteral("procede/denominateur");
const QString symbol = QStringLiteral("procede/variable");
const QString delay = QStringLiteral("procede/retard");  // optional
const QString hidden = QStringLiteral("procede/masque"); // optional, in place of the three above
const QString N = QStringLiteral("correcteur/N");
const QString plots[] = {QStringLiteral("traces/Y"),     QStringLiteral("traces/U"),
                         QStringLiteral("traces/E"),     QStringLiteral("traces/Bode"),
                         QStringLiteral("traces/Black"), QStringLiteral("traces/Poles")};
const QString nyquist = QStringLiteral("traces/Nyquist"); // optional
const QString Tmax = QStringLiteral("options/Tmax");
const QString dt = QStringLiteral("options/dt");
const QString wmin = QStringLiteral("options/wmin");
const QString wmax = QStringLiteral("options/wmax");
const QString points = QStringLiteral("options/points");
const QString setPoint = QStringLiteral("options/consigne"); // optional, échelon when absent
const QString aids[] = {QStringLiteral("aides/mesures"), QStringLiteral("aides/marges"),
                        QStringLiteral("aides/abaque")};
// The optional section of the loop-level run; each key may be left out.
const QString disturbance = QStringLiteral("perturbation/amplitude");
const QString disturbanceTime = QStringLiteral("perturbation/instant");
const QString noise = QStringLiteral("perturbation/bruit");
const QString saturation = QStringLiteral("perturbation/saturation");
const QString uMin = QStringLiteral("perturbation/umin");
const QString uMax = QStringLiteral("perturbation/umax");
const QString antiWindup = QStringLiteral("perturbation/antiemballement");
const QString trackingTime = QStringLiteral("perturbation/Tt");
const QString b = QStringLiteral("perturbation/b");
const QString c = QStringLiteral("perturbation/c");
} // namespace key

// The keys of [cahier], in the order of requirementInfo.
const QString requirementKeys[] = {
    QStringLiteral("cahier/depassement"), QStringLiteral("cahier/montee"),
    QStringLiteral("cahier/reponse"),     QStringLiteral("cahier/erreur"),
    QStringLiteral("cahier/commande"),    QStringLiteral("cahier/MP"),
    QStringLiteral("cahier/MG"),          QStringLiteral("cahier/MR"),
    QStringLiteral("cahier/Q"),           QStringLiteral("cahier/zeta"),
    QStringLiteral("cahier/sigma"),       QStringLiteral("cahier/ecart"),
    QStringLiteral("cahier/retour")};
static_assert(std::size(requirementKeys) == requirementCount);

// The numbers of [perturbation], with their fields.
struct RealismNumber {
    const QString &key;
    double LoopRealism::*field;
};
const RealismNumber realismNumbers[] = {{key::disturbance, &LoopRealism::disturbance},
                                        {key::disturbanceTime, &LoopRealism::disturbanceTime},
                                        {key::noise, &LoopRealism::noiseSigma},
                                        {key::uMin, &LoopRealism::uMin},
                                        {key::uMax, &LoopRealism::uMax},
                                        {key::b, &LoopRealism::b},
                                        {key::c, &LoopRealism::c}};

// The anti-windup's words in the file, in the order of AntiWindup.
const QString antiWindupWords[] = {QStringLiteral("aucun"), QStringLiteral("conditionnelle"),
                                   QStringLiteral("recalcul")};
const QString automaticWord = QStringLiteral("auto");
// In SetPoint's order.
const QString setPointWords[] = {QStringLiteral("échelon"), QStringLiteral("rampe"),
                                 QStringLiteral("parabole")};

// The three parameters: their names in the file ("K", "Kmin", "Kmax"…) and their fields.
struct ParameterKeys {
    const char *name;
    BoundedValue Exercise::*field;
};
const ParameterKeys parameters[] = {
    {"K", &Exercise::K}, {"wi", &Exercise::wi}, {"wd", &Exercise::wd}};

QString valueKey(const ParameterKeys &p) {
    return QStringLiteral("correcteur/") + QLatin1String(p.name);
}
QString lowerKey(const ParameterKeys &p) {
    return valueKey(p) + QStringLiteral("min");
}
QString upperKey(const ParameterKeys &p) {
    return valueKey(p) + QStringLiteral("max");
}

bool PlotSelection::*const plotFields[] = {&PlotSelection::Y,     &PlotSelection::U,
                                           &PlotSelection::E,     &PlotSelection::Bode,
                                           &PlotSelection::Black, &PlotSelection::Poles};
bool AidSettings::*const aidFields[] = {&AidSettings::metrics, &AidSettings::margins,
                                        &AidSettings::grid};

QStringList allKeys() {
    QStringList keys{key::version, key::numerator, key::denominator,
                     key::symbol,  key::delay,     key::hidden};
    for (const ParameterKeys &p : parameters)
        keys << valueKey(p) << lowerKey(p) << upperKey(p);
    keys << key::N;
    for (const QString &k : key::plots)
        keys << k;
    keys << key::nyquist;
    keys << key::Tmax << key::dt << key::wmin << key::wmax << key::points << key::setPoint;
    for (const QString &k : key::aids)
        keys << k;
    for (const RealismNumber &n : realismNumbers)
        keys << n.key;
    keys << key::saturation << key::antiWindup << key::trackingTime;
    for (const QString &k : requirementKeys)
        keys << k;
    return keys;
}

int coefficientCount(const QString &list) {
    const QByteArray bytes = list.toUtf8();
    Polynomial p;
    return ReadCoefficients(std::string_view(bytes.constData(), std::size_t(bytes.size())), '.', p);
}

// A refusal found while reading; caught once, where its line is looked up unless it has one.
struct Refusal {
    QString key;
    QString message;
    int line = 0;
};

// The lines of the text, without their line ends.
QList<QByteArrayView> linesOf(const QByteArray &text) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line(text.constData() + start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
        start = end + 1;
    }
    return lines;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

QString quoted(const QString &text) {
    constexpr qsizetype shown = 64; // past a line's worth, the quote ends with an ellipsis
    QString head = text.left(shown);
    if (head.size() < text.size()) {
        if (head.back().isHighSurrogate())
            head.chop(1);
        head += QChar(0x2026);
    }
    return QStringLiteral("'%1'").arg(head);
}

// One "key = value" line, read.
struct Entry {
    QString value; // unquoted, unescaped; the items of an unquoted comma list joined by ", "
    QString raw;   // the text after "=", as written
    int line = 0;
    QString fault; // why reading the value is refused: its grammar, or an "@" never read further
};

// The file's own small grammar, read in one pass: "[section]", "key = value", comment lines
// starting with ";" or "#", blank lines. A value holds double-quoted parts, in which ";" and ","
// are plain text and \\ and \" the only escapes; outside quotes ";" starts a comment and ","
// separates items. A value stays on its line. The last line that sets a key wins.
class IniText {
public:
    explicit IniText(const QByteArray &text) {
        QList<QByteArrayView> lines = linesOf(text);
        if (lines.constFirst().startsWith("\xEF\xBB\xBF"))
            lines.first() = lines.constFirst().sliced(3);
        QString section;
        for (int i = 0; i < lines.size(); ++i)
            readLine(lines[i], i + 1, section);
    }

    const Entry *find(const QString &key) const {
        const auto it = entries_.constFind(key);
        return it == entries_.constEnd() ? nullptr : &*it;
    }

    // Every key set, with its line.
    const QHash<QString, Entry> &entries() const { return entries_; }

private:
    void readLine(QByteArrayView line, int number, QString &section) {
        line = trimmed(line);
        if (line.isEmpty() || line.front() == ';' || line.front() == '#')
            return;
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            const QByteArrayView after =
                close < 0 ? QByteArrayView() : trimmed(line.sliced(close + 1));
            const QByteArrayView name =
                close < 0 ? QByteArrayView() : trimmed(line.sliced(1, close - 1));
            if (close < 0 || name.isEmpty() || !(after.isEmpty() || after.front() == ';'))
                throw Refusal{{}, Texts::exerciseBadSection, number};
            section = QString::fromUtf8(name);
            if (section.compare(QStringLiteral("general"), Qt::CaseInsensitive) == 0)
                section.clear();
            return;
        }
        const qsizetype equals = line.indexOf('=');
        const QByteArrayView name = equals < 0 ? QByteArrayView() : trimmed(line.first(equals));
        if (name.isEmpty())
            throw Refusal{{}, Texts::exerciseBadLine, number};
        // A name with a "/" would reach into another section: never one of ours (marked by a
        // leading "/", which no known key has).
        QString key = QString::fromUtf8(name);
        if (key.contains(u'/'))
            key.prepend(u'/');
        if (!section.isEmpty())
            key = section + u'/' + key;
        Entry entry;
        entry.line = number;
        const QByteArrayView value = line.sliced(equals + 1);
        entry.raw = QString::fromUtf8(trimmed(value));
        readValue(value, entry);
        entries_.insert(key, std::move(entry));
    }

    // Leaves the first fault of the value in `entry.fault`, to be reported if the key is read.
    static void readValue(QByteArrayView text, Entry &entry) {
        text = trimmed(text);
        // Checked on the text as written: what follows an "@" is not even unescaped.
        if (text.startsWith('@') || text.startsWith("\"@")) {
            entry.fault = quoted(entry.raw) + Texts::exerciseTypedValue;
            return;
        }
        QStringList items;
        QByteArray item;
        bool inQuotes = false, itemQuoted = false, list = false;
        qsizetype i = 0;
        const auto skipSpaces = [&] {
            while (i < text.size() && isSpace(text[i]))
                ++i;
        };
        const auto endItem = [&] {
            QString done = QString::fromUtf8(item);
            if (!itemQuoted)
                while (!done.isEmpty() && isSpace(char(done.back().unicode())))
                    done.chop(1);
            if (done.startsWith(u'@') && entry.fault.isEmpty())
                entry.fault = quoted(entry.raw) + Texts::exerciseTypedValue;
            items << done;
            item.clear();
            itemQuoted = false;
        };
        while (i < text.size()) {
            const char c = text[i++];
            if (c == '\\') {
                if (i >= text.size() || (text[i] != '\\' && text[i] != '"')) {
                    entry.fault = Texts::exerciseBadEscape;
                    return;
                }
                item += text[i++];
            } else if (c == '"') {
                inQuotes = !inQuotes;
                itemQuoted = true;
                if (!inQuotes)
                    skipSpaces();
            } else if (!inQuotes && c == ';') {
                break;
            } else if (!inQuotes && c == ',') {
                endItem();
                list = true;
                skipSpaces();
            } else {
                item += c;
            }
        }
        if (inQuotes) {
            entry.fault = Texts::exerciseUnclosedQuote;
            return;
        }
        endItem();
        entry.value = list ? items.join(QStringLiteral(", ")) : items.constFirst();
    }

    QHash<QString, Entry> entries_;
};

class Reader {
public:
    explicit Reader(const QByteArray &text) : ini(text) {}

    bool has(const QString &key) const { return ini.find(key) != nullptr; }
    const QHash<QString, Entry> &entries() const { return ini.entries(); }
    int line(const QString &key) const {
        const Entry *e = ini.find(key);
        return e ? e->line : 0;
    }

    QString string(const QString &key) const {
        const Entry *e = ini.find(key);
        if (!e)
            throw Refusal{key, QStringLiteral("Clé absente du fichier.")};
        if (!e->fault.isEmpty())
            throw Refusal{key, e->fault};
        return e->value;
    }

    // A coefficient list: outside quotes, ";" starts a comment.
    QString list(const QString &key) const {
        const QString value = string(key);
        const QString &raw = ini.find(key)->raw;
        if (!raw.startsWith(u'"') && raw.contains(u';'))
            throw Refusal{key, QStringLiteral("Une liste de coefficients s'écrit entre "
                                              "guillemets, par exemple \"1;3;3;1\".")};
        return value;
    }

    double number(const QString &key) const {
        const QString text = string(key);
        const QByteArray bytes = text.toUtf8();
        if (auto v =
                ParseNumber(std::string_view(bytes.constData(), std::size_t(bytes.size())), '.'))
            return *v;
        throw Refusal{key, quoted(text) + Texts::exerciseNotANumber};
    }

    long long integer(const QString &key) const {
        const QString text = string(key);
        const QByteArray bytes = text.toUtf8();
        if (auto v = ParseInteger(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
            return *v;
        throw Refusal{key, quoted(text) + QStringLiteral(" n'est pas un nombre entier.")};
    }

    bool boolean(const QString &key) const {
        const QString text = string(key).toLower();
        if (text == QStringLiteral("oui") || text == QStringLiteral("true") ||
            text == QStringLiteral("1"))
            return true;
        if (text == QStringLiteral("non") || text == QStringLiteral("false") ||
            text == QStringLiteral("0"))
            return false;
        throw Refusal{key, quoted(text) + QStringLiteral(" : oui ou non attendu.")};
    }

private:
    IniText ini;
};

// A byte that no text file holds: NUL and the control characters other than tab and line ends.
bool isBinary(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f;
}

// The first line (from 1) that is not UTF-8 text, 0 when all are; `binary` tells why.
int firstBadLine(const QByteArray &text, bool &binary) {
    const QList<QByteArrayView> lines = linesOf(text);
    for (int i = 0; i < lines.size(); ++i) {
        binary = std::any_of(lines[i].begin(), lines[i].end(), isBinary);
        if (binary)
            return i + 1;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(utf8(lines[i]));
        if (utf8.hasError())
            return i + 1;
    }
    return 0;
}

// The hidden plant's code: the numerator, the denominator and the delay, one a line, behind a
// CRC-32 of them, mixed with a fixed byte stream and written in base 64. It keeps the plant from
// being read at a glance; anyone with this program's source can undo it, and nothing here claims
// otherwise. The checksum makes a damaged text a refusal, never a plant guessed from it.
std::uint32_t crc32(QByteArrayView bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Each byte crossed with a fixed stream: mixing twice gives the bytes back.
void mix(QByteArray &bytes) {
    std::uint32_t state = 0x5049444Du; // "PIDM"
    for (char &c : bytes) {
        state = state * 1664525u + 1013904223u; // Numerical Recipes' linear congruential step
        c = char(static_cast<unsigned char>(c) ^ (state >> 24));
    }
}

QString hiddenPlantCode(const Exercise &ex) {
    const QByteArray plain =
        (ex.numerator + u'\n' + ex.denominator + u'\n' + ShortestNumber(ex.delay)).toUtf8();
    const std::uint32_t crc = crc32(plain);
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((crc >> shift) & 0xFFu);
    bytes += plain;
    mix(bytes);
    return QString::fromLatin1(bytes.toBase64());
}

// Faults name the key of the code and never quote what it hides.
void readHiddenPlant(const QString &code, Exercise &ex) {
    const auto decoded = QByteArray::fromBase64Encoding(
        code.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || code.isEmpty()) // a character outside Latin-1 becomes "?", refused too
        throw Refusal{key::hidden, Texts::hiddenNotBase64};
    QByteArray bytes = *decoded;
    mix(bytes);
    if (bytes.size() < 4)
        throw Refusal{key::hidden, Texts::hiddenDamaged};
    std::uint32_t crc = 0;
    for (int i = 0; i < 4; ++i)
        crc = (crc << 8) | static_cast<unsigned char>(bytes[i]);
    const QByteArrayView plain = QByteArrayView(bytes).sliced(4);
    if (crc != crc32(plain))
        throw Refusal{key::hidden, Texts::hiddenDamaged};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(plain);
    const QStringList parts = text.split(u'\n');
    // A checksum that matches over the wrong shape is a program's fault, still refused.
    if (utf8.hasError() || parts.size() != 3)
        throw Refusal{key::hidden, Texts::hiddenDamaged};
    const QByteArray delay = parts[2].toUtf8();
    const auto tau =
        ParseNumber(std::string_view(delay.constData(), std::size_t(delay.size())), '.');
    if (!tau) // refused as the clear key, without its value
        throw Refusal{key::hidden, Texts::hiddenRefused.arg(Texts::hiddenDelayNotANumber)};
    ex.numerator = parts[0];
    ex.denominator = parts[1];
    ex.delay = *tau;
    ex.hidden = true;
}

void readVersion(const Reader &in) {
    if (!in.has(key::version))
        throw Refusal{key::version, QStringLiteral("Version du format absente : ce n'est pas un "
                                                   "exercice enregistré par ce programme.")};
    const QString text = in.string(key::version);
    const QByteArray bytes = text.toUtf8();
    const auto v = ParseInteger(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (v && *v == ExerciseVersion)
        return;
    if (v && *v > ExerciseVersion)
        throw Refusal{key::version,
                      QStringLiteral("Version %1 du format : ce fichier vient d'une version plus "
                                     "récente du programme, qui lit la version %2.")
                          .arg(*v)
                          .arg(ExerciseVersion)};
    throw Refusal{key::version, QStringLiteral("Version du format inconnue : %1 (ce programme "
                                               "lit la version %2).")
                                    .arg(quoted(text))
                                    .arg(ExerciseVersion)};
}

Exercise readValues(const Reader &in) {
    Exercise ex;
    if (in.has(key::hidden)) {
        // Both forms at once would leave the reader to guess which plant is meant.
        for (const QString &clear : {key::numerator, key::denominator, key::delay})
            if (in.has(clear))
                throw Refusal{key::hidden, Texts::hiddenWithClearKeys};
        readHiddenPlant(in.string(key::hidden), ex);
    } else {
        ex.numerator = in.list(key::numerator);
        ex.denominator = in.list(key::denominator);
    }
    const QString symbol = in.string(key::symbol);
    if (symbol != QStringLiteral("s") && symbol != QStringLiteral("p"))
        throw Refusal{key::symbol, quoted(symbol) + QStringLiteral(" : s ou p attendu.")};
    ex.symbol = char(symbol.at(0).unicode());
    if (in.has(key::delay))
        ex.delay = in.number(key::delay);
    for (const ParameterKeys &p : parameters) {
        BoundedValue &b = ex.*p.field;
        b.value = in.number(valueKey(p));
        b.lower = in.number(lowerKey(p));
        b.upper = in.number(upperKey(p));
    }
    ex.N = in.number(key::N);
    for (std::size_t i = 0; i < std::size(key::plots); ++i)
        ex.plots.*plotFields[i] = in.boolean(key::plots[i]);
    if (in.has(key::nyquist))
        ex.plots.Nyquist = in.boolean(key::nyquist);
    SimulationSettings &s = ex.settings;
    s.Tmax = in.number(key::Tmax);
    s.dt = in.number(key::dt);
    s.wmin = in.number(key::wmin);
    s.wmax = in.number(key::wmax);
    // Out of the type's range stays out of the accepted range.
    const long long points = in.integer(key::points);
    s.pointCount = points < 0 || points > UINT32_MAX ? UINT32_MAX : std::uint32_t(points);
    for (std::size_t i = 0; i < std::size(key::aids); ++i)
        ex.aids.*aidFields[i] = in.boolean(key::aids[i]);
    LoopRealism &r = ex.realism;
    if (in.has(key::setPoint)) {
        const QString word = in.string(key::setPoint).toLower();
        const auto *at = std::find(std::begin(setPointWords), std::end(setPointWords), word);
        if (at == std::end(setPointWords))
            throw Refusal{key::setPoint,
                          quoted(word) + QStringLiteral(" : échelon, rampe ou parabole attendu.")};
        r.setPoint = SetPoint(at - std::begin(setPointWords));
    }
    for (const RealismNumber &n : realismNumbers)
        if (in.has(n.key))
            r.*n.field = in.number(n.key);
    if (in.has(key::saturation))
        r.saturation = in.boolean(key::saturation);
    if (in.has(key::antiWindup)) {
        const QString word = in.string(key::antiWindup).toLower();
        const auto *at = std::find(std::begin(antiWindupWords), std::end(antiWindupWords), word);
        if (at == std::end(antiWindupWords))
            throw Refusal{key::antiWindup,
                          quoted(word) + QStringLiteral(" : aucun, conditionnelle ou recalcul "
                                                        "attendu.")};
        r.antiWindup = AntiWindup(at - std::begin(antiWindupWords));
    }
    if (in.has(key::trackingTime)) {
        r.automaticTracking = in.string(key::trackingTime).toLower() == automaticWord;
        if (!r.automaticTracking)
            r.trackingTime = in.number(key::trackingTime);
    }
    for (std::size_t i = 0; i < requirementCount; ++i)
        if (in.has(requirementKeys[i]))
            ex.requirements.bound[i] = in.number(requirementKeys[i]);
    return ex;
}

ExerciseRead refused(const QString &key, int line, const QString &message) {
    return {std::nullopt, {key, line, message}, {}};
}
} // namespace

namespace {
// A fault on the plant of a hidden exercise names the key of its code, and keeps the rule's
// message, which quotes no value.
std::optional<ExerciseFault> onHiddenPlant(const Exercise &ex, std::optional<ExerciseFault> f) {
    if (f && ex.hidden &&
        (f->key == key::numerator || f->key == key::denominator || f->key == key::delay)) {
        f->key = key::hidden;
        f->message = Texts::hiddenRefused.arg(f->message);
    }
    return f;
}

std::optional<ExerciseFault> checkExercise(const Exercise &ex, bool plantAlone) {
    const auto fault = [](const QString &key, const QString &message) {
        return std::optional<ExerciseFault>(ExerciseFault{key, 0, message});
    };
    // As the plant boxes: each list must read, then the counts (not the true degrees) compare.
    const int numerator = coefficientCount(ex.numerator);
    if (numerator == 0)
        return fault(key::numerator, Texts::badPolynomial);
    const int denominator = coefficientCount(ex.denominator);
    if (denominator == 0)
        return fault(key::denominator, Texts::badPolynomial);
    if (denominator < numerator)
        return fault(key::numerator, Texts::numeratorDegree);
    if (ex.symbol != 's' && ex.symbol != 'p')
        return fault(key::symbol, QStringLiteral("s ou p attendu."));
    if (auto f = CheckDelay(ex.delay))
        return fault(key::delay, *f);
    // As the bound and value boxes: a bound must leave room for the other, a value must lie
    // between them (a bound included).
    for (const ParameterKeys &p : parameters) {
        const BoundedValue &b = ex.*p.field;
        if (!(b.lower < b.upper))
            return fault(lowerKey(p), Texts::lowerAboveUpper);
        if (!(b.value >= b.lower && b.value <= b.upper))
            return fault(valueKey(p), Texts::outsideBounds);
    }
    if (!std::isfinite(ex.N))
        return fault(key::N, QStringLiteral("Valeur incorrecte."));
    // As the options dialog, in its order.
    const SimulationSettings &s = ex.settings;
    if (auto f = CheckPointCount(s.pointCount))
        return fault(key::points, *f);
    if (auto f = CheckWmin(s.wmin))
        return fault(key::wmin, *f);
    if (auto f = CheckWmax(s.wmin, s.wmax))
        return fault(key::wmax, *f);
    if (auto f = CheckTmax(s.Tmax))
        return fault(key::Tmax, *f);
    if (auto f = CheckDt(s.dt))
        return fault(key::dt, *f);
    if (auto f = CheckSampleCount(s.Tmax, s.dt))
        return fault(key::dt, *f);
    // The work bound: a plant too long for any settings is the plant's fault, as when typed;
    // otherwise the period, as in the options dialog.
    if (denominator > MaxDenominatorCount)
        if (auto f = CheckPlantWork(s.Tmax, s.dt, denominator))
            return fault(key::denominator, *f);
    if (auto f = CheckRunWork(s.Tmax, s.dt, denominator))
        return fault(key::dt, *f);
    // As the window "Perturbation et saturation", in its order.
    const LoopRealism &r = ex.realism;
    for (const RealismNumber &n : realismNumbers)
        if (auto f = CheckFinite(r.*n.field))
            return fault(n.key, *f);
    if (auto f = CheckDisturbanceTime(r.disturbanceTime, s.Tmax))
        return fault(key::disturbanceTime, *f);
    if (auto f = CheckNoiseSigma(r.noiseSigma))
        return fault(key::noise, *f);
    if (auto f = CheckLimits(r.uMin, r.uMax))
        return fault(key::uMin, *f);
    if (auto f = CheckTrackingTime(r.trackingTime))
        return fault(key::trackingTime, *f);
    if (auto f = CheckLoopWork(r, PlantRuns(plantAlone, ex.hidden), s.Tmax, s.dt, denominator))
        return fault(key::dt, *f);
    // As the checklist's editor.
    for (std::size_t i = 0; i < requirementCount; ++i)
        if (const std::optional<double> &bound = ex.requirements.bound[i])
            if (auto f = CheckRequirement(requirementInfo[i].kind, *bound))
                return fault(requirementKeys[i], QString::fromStdString(*f));
    return std::nullopt;
}

} // namespace

std::optional<ExerciseFault> CheckExercise(const Exercise &ex, bool plantAlone) {
    return onHiddenPlant(ex, checkExercise(ex, plantAlone));
}

namespace {
std::optional<ExerciseFault> checkExerciseRuns(const Exercise &ex, TrialRun *kept) {
    const auto read = [](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        Polynomial p;
        ReadCoefficients(std::string_view(bytes.constData(), std::size_t(bytes.size())), '.', p);
        return p;
    };
    const Polynomial Gn = read(ex.numerator), Gd = read(ex.denominator);
    RunInput in;
    in.K = ex.K.value;
    in.wi = ex.wi.value;
    in.wd = ex.wd.value;
    in.N = ex.N;
    in.Gn = &Gn;
    in.Gd = &Gd;
    in.delay = ex.delay;
    in.timeWanted = ex.plots.Y || ex.plots.U || ex.plots.E;
    in.frequencyWanted = ex.plots.Black || ex.plots.Bode;
    in.settings = ex.settings;
    in.realism = ex.realism;
    // The windows' aids come next, on the same loop: their dear solves go on beside the trial.
    const DelayedPlant plant = WithPade(Gn, Gd, ex.delay);
    const LocusInput locus =
        MakeLocusInput(plant.Gn, plant.Gd, ex.wi.value, ex.wd.value, ex.N, ex.K.lower, ex.K.upper);
    const SolvesAhead ahead = SolveAnalysisAhead(in, ex.plots.Poles ? &locus : nullptr);
    RunOutput out;
    try {
        RunSimulation(in, out);
    } catch (const FloatError &error) {
        return ExerciseFault{key::denominator, 0,
                             Texts::exerciseDoesNotRun.arg(QString::fromUtf8(error.what()))};
    }
    if (kept && out.timeRan && !(ex.delay > 0.0)) { // behind a delay no linear run to keep
        const Corrector c = BuildCorrector(in.K, in.wi, in.wd, in.N);
        kept->loop = BuildClosedLoop(c.Cn, c.Cd, Gn, Gd);
        kept->Tmax = in.settings.Tmax;
        kept->dt = in.settings.dt;
        kept->time = std::move(out.time);
    }
    return std::nullopt;
}

} // namespace

std::optional<ExerciseFault> CheckExerciseRuns(const Exercise &ex, TrialRun *kept) {
    return onHiddenPlant(ex, checkExerciseRuns(ex, kept));
}

ExerciseRead ReadExercise(const QString &path, bool tryRun, bool plantAlone) {
    const QFileInfo info(path);
    QFile file(path);
    if (!info.exists()) {
        // A link that leads nowhere is not a missing file: say which.
        struct stat st {};
        const QByteArray native = QFile::encodeName(path);
        if (stat(native.constData(), &st) != 0 && errno == ELOOP)
            return refused({}, 0, Texts::openLinkLoop);
        if (lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return refused({}, 0, Texts::openDanglingLink);
        return refused({}, 0, QStringLiteral("Ce fichier n'existe pas."));
    }
    if (!info.isFile())
        return refused({}, 0, QStringLiteral("Ce n'est pas un fichier."));
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int cause = errno;
        const QString system =
            cause == EACCES || cause == EPERM ? Texts::readNotPermitted : Texts::SystemCause(cause);
        return refused({}, 0,
                       Texts::readFailed.arg(system.isEmpty() ? Texts::readStepFailed : system));
    }
    const QString tooLarge = QStringLiteral(
        "Fichier de plus de 1 Mo : ce n'est pas un exercice enregistré par ce programme.");
    if (file.size() > MaxExerciseBytes)
        return refused({}, 0, tooLarge);
    const QByteArray text = file.read(MaxExerciseBytes + 1);
    if (text.size() > MaxExerciseBytes)
        return refused({}, 0, tooLarge);
    bool binary = false;
    if (const int line = firstBadLine(text, binary))
        return refused({}, line,
                       binary ? QStringLiteral("Fichier binaire : ce n'est pas un exercice "
                                               "enregistré par ce programme.")
                              : QStringLiteral("Texte qui n'est pas en UTF-8."));

    try {
        const Reader in(text);
        try {
            // First the version: a file of a later program may hold keys this one does not know.
            readVersion(in);
            // A key this program does not know may carry a setting it would silently drop.
            static const QStringList knownList = allKeys();
            static const QSet<QString> known(knownList.begin(), knownList.end());
            const QString *unknown = nullptr;
            int unknownLine = 0;
            for (auto it = in.entries().cbegin(); it != in.entries().cend(); ++it)
                if (!known.contains(it.key()) && (!unknown || it->line < unknownLine))
                    unknown = &it.key(), unknownLine = it->line;
            if (unknown)
                throw Refusal{*unknown, QStringLiteral("Clé inconnue.")};
            const Exercise ex = readValues(in);
            std::optional<ExerciseFault> fault = CheckExercise(ex, plantAlone);
            std::shared_ptr<TrialRun> trial;
            if (!fault && tryRun) {
                trial = std::make_shared<TrialRun>();
                fault = CheckExerciseRuns(ex, trial.get());
            }
            if (fault) {
                fault->line = in.line(fault->key);
                return {std::nullopt, *fault, {}};
            }
            return {ex, {}, trial && !trial->time.t.empty() ? trial : nullptr};
        } catch (const Refusal &r) {
            return refused(r.key, r.line > 0 ? r.line : in.line(r.key), r.message);
        }
    } catch (const Refusal &r) { // the text itself, before any key is looked at
        return refused(r.key, r.line, r.message);
    }
}

QString ShortestNumber(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

namespace {
// Inside double quotes, as the reader takes them back.
QString quotedList(const QString &text) {
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

QString yesNo(bool b) {
    return b ? QStringLiteral("oui") : QStringLiteral("non");
}
} // namespace

QByteArray WriteExercise(const Exercise &ex) {
    QString t;
    const auto line = [&t](const QString &text = {}) { t += text + u'\n'; };
    const auto entry = [&line](const QString &key, const QString &value) {
        line(key.mid(key.indexOf(u'/') + 1) + QStringLiteral(" = ") + value);
    };
    line(QStringLiteral("; Exercice pour le simulateur PID. Texte UTF-8 modifiable à la main :"));
    line(QStringLiteral(
        "; nombres avec un point décimal, listes de coefficients entre guillemets,"));
    line(QStringLiteral("; puissances décroissantes séparées par des points-virgules."));
    line();
    line(QStringLiteral("[exercice]"));
    entry(key::version, QString::number(ExerciseVersion));
    line();
    line(QStringLiteral("[procede]"));
    if (ex.hidden) {
        line(Texts::hiddenFileComment);
        entry(key::hidden, hiddenPlantCode(ex));
    } else {
        line(QStringLiteral(
            "; G(s) = numérateur / dénominateur ; variable : s ou p, à l'affichage"));
        entry(key::numerator, quotedList(ex.numerator));
        entry(key::denominator, quotedList(ex.denominator));
    }
    entry(key::symbol, QString(QLatin1Char(ex.symbol)));
    if (ex.delay != 0.0 && !ex.hidden) { // a file without a delay reads and writes as before
        line(QStringLiteral("; retard pur du procédé G(s)·e^(−τs), en secondes"));
        entry(key::delay, ShortestNumber(ex.delay));
    }
    line();
    line(QStringLiteral("[correcteur]"));
    line(QStringLiteral(
        "; C(s) = K·(1 + wi/s + (s/wd)/(1 + s/(N·wd))) ; chaque paramètre avec les"));
    line(QStringLiteral("; bornes de son curseur"));
    for (const ParameterKeys &p : parameters) {
        const BoundedValue &b = ex.*p.field;
        entry(valueKey(p), ShortestNumber(b.value));
        entry(lowerKey(p), ShortestNumber(b.lower));
        entry(upperKey(p), ShortestNumber(b.upper));
    }
    entry(key::N, ShortestNumber(ex.N));
    line();
    line(QStringLiteral("[traces]"));
    for (std::size_t i = 0; i < std::size(key::plots); ++i)
        entry(key::plots[i], yesNo(ex.plots.*plotFields[i]));
    if (ex.plots.Nyquist) // a file without the diagram reads and writes as before
        entry(key::nyquist, yesNo(true));
    line();
    line(QStringLiteral("[options]"));
    line(QStringLiteral("; durée et période d'échantillonnage en secondes, pulsations en rad/s"));
    const SimulationSettings &s = ex.settings;
    entry(key::Tmax, ShortestNumber(s.Tmax));
    entry(key::dt, ShortestNumber(s.dt));
    entry(key::wmin, ShortestNumber(s.wmin));
    entry(key::wmax, ShortestNumber(s.wmax));
    entry(key::points, QString::number(s.pointCount));
    if (ex.realism.setPoint != SetPoint::Step) // a step's file reads and writes as before
        entry(key::setPoint, setPointWords[int(ex.realism.setPoint)]);
    line();
    line(QStringLiteral("[aides]"));
    for (std::size_t i = 0; i < std::size(key::aids); ++i)
        entry(key::aids[i], yesNo(ex.aids.*aidFields[i]));
    // Only when something differs from the neutral settings: an exercise without them is written
    // as it always was. The set point is in [options]; a Tt behind "auto" is not written.
    const LoopRealism &r = ex.realism;
    LoopRealism neutral;
    neutral.setPoint = r.setPoint;
    if (r.automaticTracking)
        neutral.trackingTime = r.trackingTime;
    if (!(r == neutral)) {
        line();
        line(QStringLiteral("[perturbation]"));
        line(QStringLiteral(
            "; échelon A à l'entrée du procédé à l'instant t_d (s), bruit de mesure"));
        line(QStringLiteral("; d'écart type donné, limites de U, anti-emballement (aucun,"));
        line(QStringLiteral(
            "; conditionnelle, recalcul) et son Tt (s, ou auto), pondérations b, c"));
        for (const RealismNumber &n : realismNumbers)
            entry(n.key, ShortestNumber(r.*n.field));
        entry(key::saturation, yesNo(r.saturation));
        entry(key::antiWindup, antiWindupWords[int(r.antiWindup)]);
        entry(key::trackingTime,
              r.automaticTracking ? automaticWord : ShortestNumber(r.trackingTime));
    }
    if (ex.requirements.any()) {
        line();
        line(QStringLiteral("[cahier]"));
        line(QStringLiteral(
            "; cahier des charges, chaque exigence facultative : dépassement (%), temps de"));
        line(QStringLiteral(
            "; montée 10-90 % et de réponse à 5 % (s), erreur statique et |U| maximaux ;"));
        line(QStringLiteral("; marges de phase (°), de gain (dB) et de retard MR (s) minimales ;"));
        line(QStringLiteral(
            "; résonance Q maximale (dB) ; pôles : amortissement zeta minimal, partie"));
        line(QStringLiteral(
            "; réelle au plus -sigma (1/s) ; perturbation : écart de Y et temps de retour"));
        line(QStringLiteral("; à 5 % maximaux"));
        for (std::size_t i = 0; i < requirementCount; ++i)
            if (const std::optional<double> &bound = ex.requirements.bound[i])
                entry(requirementKeys[i], ShortestNumber(*bound));
    }
    return t.toUtf8();
}

QString DescribeFault(const QString &path, const ExerciseFault &fault) {
    QString where = QStringLiteral("Fichier « %1 »").arg(QFileInfo(path).fileName());
    if (fault.line > 0)
        where += QStringLiteral(", ligne %1").arg(fault.line);
    if (!fault.key.isEmpty()) {
        const qsizetype slash = fault.key.indexOf(u'/');
        where += slash <= 0 ? QStringLiteral(", clé « %1 »").arg(fault.key.mid(slash + 1))
                            : QStringLiteral(", clé « %1 » de [%2]")
                                  .arg(fault.key.mid(slash + 1), fault.key.left(slash));
    }
    return where + QStringLiteral(" :\n") + fault.message;
}
