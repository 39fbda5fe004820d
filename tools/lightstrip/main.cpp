/*
 * Runs a lighting effect's preview without a window and paints successive states of the keyboard
 * below each other into one PNG. The options become a lighting state and a tick plan; the engine
 * then changes one shared set of key tints tick by tick, and DrawFrame paints these over a fixed
 * key layout. Starting colours from a user lighting file must be in the tints before the first
 * tick. Wrong options end the program with code 2, a picture that cannot be saved with code 1.
 */
#include "core/lighting/KeyButtonIds.h"
#include "core/lighting/KeySlots.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/PreviewEngine.h"
#include "core/lighting/PreviewTables.h"
#include "core/lighting/UserLightingFile.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace {

using tesselix::Colour;
using tesselix::KeyTints;

// The engine runs skip + ticks * every times in all: 12 with the defaults. A userMode of -1 stands
// for the mode the user file itself names, and an empty seed leaves the random numbers to the
// engine.
struct Options {
    tesselix::LightingState state;
    int ticks = 12;
    int skip = 0;
    int every = 1;
    int cell = 24;
    std::optional<unsigned> seed;
    QString userFile;
    int userMode = -1;
    QString output;
};

// A generator seeded once, so that a strip does not depend on the clock.
class CFixedSeedRandom final : public tesselix::CPreviewRandom {
public:
    explicit CFixedSeedRandom(unsigned seed) : generator_(seed) {}
    // Does nothing, so that a reseed by the engine cannot break the sequence that the given seed
    // started.
    void Reseed() override {}
    // The result lies between 0 and bound - 1; bound must be above 0, as it is the divisor.
    int Below(int bound) override {
        return static_cast<int>(generator_() % static_cast<unsigned>(bound));
    }

private:
    std::minstd_rand generator_;
};

// Spaces around the numbers are accepted, as in "255, 128, 0". Any other number of parts, or a
// single value outside 0 to 255, rejects the whole colour.
std::optional<Colour> ParseColour(const QString& text) {
    const QStringList parts = text.split(',');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || values[i] < 0 || values[i] > 255) {
            return std::nullopt;
        }
    }
    return Colour{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                  static_cast<std::uint8_t>(values[2])};
}

// Writes to value only on success, so a caller's default survives text that is not a number or is
// out of range.
bool ParseInt(const QString& text, int minimum, int maximum, int& value) {
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (!ok || parsed < minimum || parsed > maximum) {
        return false;
    }
    value = parsed;
    return true;
}

// Stops at the first bad option with a line on standard error and returns nothing, which main
// turns into exit code 2.
std::optional<Options> ParseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Renders N ticks of a lighting effect's on-screen preview into one PNG strip, one "
        "keyboard picture per tick from top to bottom.");
    parser.addHelpOption();
    const QCommandLineOption effect("effect", "Effect code (1-20).", "code");
    const QCommandLineOption ticks("ticks", "Pictures in the strip (default 12).", "n", "12");
    const QCommandLineOption skip("skip", "Ticks run before the first picture (default 0).", "n",
                                  "0");
    const QCommandLineOption every("every", "Ticks between two pictures (default 1).", "n", "1");
    const QCommandLineOption multi("multi", "Multi-colour flag, 0 or 1 (default 1).", "flag", "1");
    const QCommandLineOption direction("direction", "Direction byte, 255 or 0 (default 255).",
                                       "byte", "255");
    const QCommandLineOption colour("colour", "Single colour r,g,b (default 255,255,255).", "r,g,b",
                                    "255,255,255");
    const QCommandLineOption seed("seed", "Fixed random seed instead of the clock.", "n");
    const QCommandLineOption userFile(
        "user-file", "User lighting file whose key colours the keys start with.", "path");
    const QCommandLineOption userMode("mode", "User mode of --user-file (default: its current).",
                                      "m");
    const QCommandLineOption cell("cell", "Size of one grid cell in pixels (default 24).", "px",
                                  "24");
    const QCommandLineOption output({"o", "out"}, "PNG file to write.", "file");
    parser.addOptions({effect, ticks, skip, every, multi, direction, colour, seed, userFile,
                       userMode, cell, output});
    // Handles --help and unknown options itself by ending the program, so the code below sees only
    // options that were parsed.
    parser.process(arguments);

    Options options;
    // Holds values until they are narrowed to a byte or a flag; their range is checked first, so
    // the casts lose nothing.
    int number = 0;
    if (!parser.isSet(effect) || !ParseInt(parser.value(effect), 0, 255, number)) {
        std::fprintf(stderr, "lightstrip: --effect with a code 0-255 is needed\n");
        return std::nullopt;
    }
    options.state.effect = static_cast<std::uint8_t>(number);
    options.state.lightingView = true;
    if (!ParseInt(parser.value(ticks), 1, 500, options.ticks) ||
        !ParseInt(parser.value(skip), 0, 100000, options.skip) ||
        !ParseInt(parser.value(every), 1, 1000, options.every) ||
        !ParseInt(parser.value(cell), 4, 100, options.cell)) {
        std::fprintf(stderr, "lightstrip: --ticks, --skip, --every or --cell out of range\n");
        return std::nullopt;
    }
    if (!ParseInt(parser.value(multi), 0, 1, number)) {
        std::fprintf(stderr, "lightstrip: --multi is 0 or 1\n");
        return std::nullopt;
    }
    options.state.multiColour = number != 0;
    if (!ParseInt(parser.value(direction), 0, 255, number)) {
        std::fprintf(stderr, "lightstrip: --direction is a byte\n");
        return std::nullopt;
    }
    options.state.direction = static_cast<std::uint8_t>(number);
    const auto single = ParseColour(parser.value(colour));
    if (!single) {
        std::fprintf(stderr, "lightstrip: --colour is r,g,b with values 0-255\n");
        return std::nullopt;
    }
    options.state.singleColour = *single;
    if (parser.isSet(seed)) {
        bool ok = false;
        options.seed = parser.value(seed).toUInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "lightstrip: --seed is a number\n");
            return std::nullopt;
        }
    }
    options.userFile = parser.value(userFile);
    // Checked only when given, because the -1 that means "use the file's mode" is outside the
    // accepted range.
    if (parser.isSet(userMode) &&
        !ParseInt(parser.value(userMode), 0, tesselix::kUserModeCount - 1, options.userMode)) {
        std::fprintf(stderr, "lightstrip: --mode is 0-9\n");
        return std::nullopt;
    }
    options.output = parser.value(output);
    if (options.output.isEmpty()) {
        std::fprintf(stderr, "lightstrip: --out is needed\n");
        return std::nullopt;
    }
    return options;
}

// Where each key button is drawn, in grid cells: the preview grid, and below it a row with
// the nine G keys and right Win, which the preview grid does not hold.
std::map<int, QRect> KeyCells() {
    std::map<int, QRect> cells;
    const auto& grid = tesselix::PreviewKeyGrid();
    for (int row = 0; row < tesselix::kPreviewRows; ++row) {
        for (int column = 0; column < tesselix::kPreviewColumns; ++column) {
            const int key = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            // Zero marks a grid cell without a key.
            if (key == 0) {
                continue;
            }
            const QRect cell(column, row, 1, 1);
            const auto found = cells.find(key);
            // A wide key fills several cells with the same id, and these grow into one rectangle:
            // cells in columns 3 and 4 of a row become one that starts at 3 and is 2 wide.
            cells[key] = found == cells.end() ? cell : found->second.united(cell);
        }
    }
    // Counts G keys as they are placed. Nine of them take columns 0 to 8 and leave the count at 9,
    // so right Win lands in column 10 with a gap of one cell before it.
    int column = 0;
    for (const auto& row : tesselix::KeySlotGrid()) {
        if (row.kind == tesselix::KeyButtonKind::GKey) {
            cells[row.controlId] = QRect(column++, tesselix::kPreviewRows, 1, 1);
        }
    }
    cells[tesselix::keybutton::kRightWin] = QRect(column + 1, tesselix::kPreviewRows, 1, 1);
    return cells;
}

// Without a user file the tints stay as they are, and the effect starts on untinted keys.
void ShowUserColours(const Options& options, KeyTints& tints) {
    if (options.userFile.isEmpty()) {
        return;
    }
    const auto file = tesselix::UserLightingFile::Load(options.userFile.toStdString());
    const int mode = options.userMode >= 0 ? options.userMode : file.PresentMode();
    for (const auto& row : tesselix::KeySlotGrid()) {
        // The G keys' slot is not stored in the file; it shows black.
        tints.Set(row.controlId, row.kind == tesselix::KeyButtonKind::GKey
                                     ? tesselix::kBlack
                                     : file.Key(mode, row.Slot()).colour);
    }
}

// A key without a tint keeps the plain face colour. Otherwise each channel is a weighted mean in
// whole numbers with kStrength as a percentage: at a strength of 50, face 70 under tint 255 would
// give (3500 + 12750) / 100 = 162.
QColor Blend(QColor face, std::optional<Colour> tint) {
    if (!tint) {
        return face;
    }
    const auto mix = [](int under, int over) {
        return (under * (100 - KeyTints::kStrength) + over * KeyTints::kStrength) / 100;
    };
    return QColor(mix(face.red(), tint->red), mix(face.green(), tint->green),
                  mix(face.blue(), tint->blue));
}

// The origin is the top left corner of the key grid, not of the frame. The tick number is drawn in
// the four cells to its left, so the caller must leave that much room.
void DrawFrame(QPainter& painter, const QPoint& origin, int cell, int tick,
               const std::map<int, QRect>& keys, const KeyTints& tints) {
    const QColor face(70, 70, 76);
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(QRect(origin.x() - 4 * cell, origin.y(), 4 * cell - 6, cell),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(tick));
    painter.setPen(QColor(20, 20, 20));
    for (const auto& [key, cells] : keys) {
        // One pixel is taken off each side so that the outlines of neighbours do not touch. With
        // 24-pixel cells, a key in column 2 starts 49 pixels from the origin and is 22 wide.
        const QRect rect(origin.x() + cells.x() * cell + 1, origin.y() + cells.y() * cell + 1,
                         cells.width() * cell - 2, cells.height() * cell - 2);
        painter.setBrush(Blend(face, tints.Get(key)));
        painter.drawRect(rect);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Lets the tool run without a display, while a platform set by the user still wins. It must
    // happen before the application object is created, which is when Qt chooses its platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    const auto options = ParseOptions(application.arguments());
    if (!options) {
        return 2;
    }

    // Stays null without --seed, and the engine is then built without a generator from here.
    std::unique_ptr<tesselix::CPreviewRandom> random;
    if (options->seed) {
        random = std::make_unique<CFixedSeedRandom>(*options->seed);
    }
    tesselix::CPreviewEngine engine(std::move(random));
    KeyTints tints;
    ShowUserColours(*options, tints);

    const int cell = options->cell;
    const int margin = cell / 2;
    const int labelWidth = 4 * cell;
    // The extra row holds the G keys and right Win below the preview grid. The margin is the gap
    // under each picture; the strip's height adds one more for the top edge.
    const int frameHeight = (tesselix::kPreviewRows + 1) * cell + margin;
    QImage strip(labelWidth + tesselix::kPreviewColumns * cell + margin,
                 options->ticks * frameHeight + margin, QImage::Format_RGB32);
    strip.fill(QColor(30, 30, 34));
    QPainter painter(&strip);
    const auto keys = KeyCells();

    int tick = 0;
    // Skipped ticks are run in full, because each tick works on the tints the one before it left.
    // The counter goes on from here, so the labels show the true tick number.
    for (; tick < options->skip; ++tick) {
        engine.Tick(options->state, tints);
    }
    for (int frame = 0; frame < options->ticks; ++frame) {
        // These ticks run before the picture is drawn, the first one included: with --skip 10 and
        // --every 5 the pictures are labelled 15, 20, 25 and so on.
        for (int i = 0; i < options->every; ++i) {
            engine.Tick(options->state, tints);
            ++tick;
        }
        DrawFrame(painter, QPoint(labelWidth, margin + frame * frameHeight), cell, tick, keys,
                  tints);
    }
    // Painting on the image has to be finished before it is saved.
    painter.end();
    if (!strip.save(options->output, "PNG")) {
        std::fprintf(stderr, "lightstrip: cannot write %s\n", qPrintable(options->output));
        return 1;
    }
    return 0;
}
