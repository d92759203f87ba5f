#include "fontdialog.h"

#include "colors.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <limits>

namespace {

FontDialog::Answer &testAnswer()
{
    static FontDialog::Answer answer;
    return answer;
}

const std::array<const char *, 16> basicColorNames = {
    "Čierna",      "Gaštanová", "Zelená",     "Olivová", "Tmavomodrá", "Purpurová",
    "Modrozelená", "Sivá",      "Strieborná", "Červená", "Limetková",  "Žltá",
    "Modrá",       "Fuchsiová", "Azúrová",    "Biela"};

// The family's style that shows the font's weight and slant best; empty when the family has
// none of that slant.
QString matchingStyle(const QFont &font)
{
    const QString family = font.family();
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString &style : QFontDatabase::styles(family)) {
        // Oblique faces count as slanted too (QFontDatabase::italic says no to them).
        const QFont face = QFontDatabase::font(family, style, 10);
        if ((face.style() != QFont::StyleNormal) != font.italic())
            continue;
        const int distance = std::abs(int(face.weight()) - int(font.weight()));
        if (distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

// A face this machine lacks is shown as the face that stands in for it on screen, so that
// confirming without touching the face keeps the editors looking as they do. The chooser picks
// its style entry by name: without one it would show the family's first style ("Bold" for
// some faces), and confirming would change the style unasked.
QFont shownFont(const QFont &font)
{
    QFont shown = font;
    if (!QFontDatabase::hasFamily(font.family()))
        shown.setFamily(QFontInfo(font).family());
    const QString style = matchingStyle(shown);
    if (!style.isEmpty())
        shown.setStyleName(style);
    return shown;
}

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(24, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(color);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

// Qt's font chooser has no colour, so this window puts one together from its parts: the font
// chooser used as a plain widget with its own buttons hidden, a colour choice, OK and Cancel.
// The chooser is never shown as a window of its own: a desktop's platform theme would open its
// native chooser instead, which knows nothing of the colour.
class FontChooserWindow : public QDialog {
public:
    FontChooserWindow(QWidget *owner, const QFont &font, TColor color)
        : QDialog(owner), color_(color)
    {
        setObjectName(QStringLiteral("fontChooser"));
        setWindowTitle(QStringLiteral("Písmo"));

        fontPart_ = new QFontDialog(this);
        fontPart_->setObjectName(QStringLiteral("fontPart"));
        fontPart_->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
        fontPart_->setWindowFlags(Qt::Widget);
        fontPart_->setCurrentFont(shownFont(font));
        shownFamily_ = fontPart_->currentFont().family();
        fontPart_->installEventFilter(this);
        // Whatever ends the embedded part ends the whole window the same way.
        connect(fontPart_, &QDialog::finished, this, &QDialog::done);

        colorChoice_ = new QComboBox(this);
        colorChoice_->setObjectName(QStringLiteral("colorChoice"));
        const auto &colors = FontDialog::basicColors();
        for (std::size_t i = 0; i < colors.size(); ++i) {
            colorChoice_->addItem(swatch(shade(colors[i])), QString::fromUtf8(basicColorNames[i]));
        }
        colorChoice_->addItem(QStringLiteral("Vlastná…"));
        currentIndex_ = CustomIndex;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == color)
                currentIndex_ = static_cast<int>(i);
        }
        if (currentIndex_ == CustomIndex)
            customShade_ = shade(color);
        colorChoice_->setItemIcon(CustomIndex, swatch(customShade_));
        colorChoice_->setCurrentIndex(currentIndex_);
        connect(colorChoice_, &QComboBox::activated, this,
                [this](int index) { chooseColor(index); });

        auto *colorLabel = new QLabel(QStringLiteral("&Farba:"), this);
        colorLabel->setBuddy(colorChoice_);
        placeColorChoice(colorLabel);

        buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons_->setObjectName(QStringLiteral("buttons"));
        buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušiť"));
        connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto *layout = new QVBoxLayout(this);
        layout->addWidget(fontPart_);
        if (colorRow_)
            layout->addLayout(colorRow_);
        layout->addWidget(buttons_);
        fontPart_->setVisible(true);
        showColorInSample();
    }

    QFont chosenFont() const { return fontPart_->currentFont(); }
    // Whether the user picked another face than the one shown at the start (which for a face
    // this machine lacks is its stand-in, not the face itself).
    bool faceChanged() const { return chosenFont().family() != shownFamily_; }
    bool colorChanged() const { return colorChanged_; }
    TColor chosenColor() const { return color_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Keys the embedded part would take for itself (Esc hides it, Enter finds no visible
        // default button) act on the whole window, as in any dialog.
        if (watched == fontPart_ && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Cancel)) {
                reject();
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                accept();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    static constexpr int CustomIndex = 16;

    QColor shade(TColor color) const { return colorToQColor(color, palette(), QPalette::Text); }

    // The colour sits with the other effects when the chooser's effects box can be found;
    // otherwise it gets a row of its own below the chooser.
    void placeColorChoice(QLabel *label)
    {
        QCheckBox *effect = fontPart_->findChild<QCheckBox *>();
        auto *effects = effect ? qobject_cast<QGroupBox *>(effect->parentWidget()) : nullptr;
        auto *effectsLayout = effects ? qobject_cast<QBoxLayout *>(effects->layout()) : nullptr;
        if (effectsLayout) {
            label->setParent(effects);
            colorChoice_->setParent(effects);
            effectsLayout->addWidget(label);
            effectsLayout->addWidget(colorChoice_);
            return;
        }
        colorRow_ = new QHBoxLayout;
        colorRow_->addWidget(label);
        colorRow_->addWidget(colorChoice_, 1);
    }

    void chooseColor(int index)
    {
        if (index < CustomIndex) {
            color_ = FontDialog::basicColors()[static_cast<std::size_t>(index)];
        } else {
            // Starts from the colour chosen so far, a basic one included.
            QColorDialog picker(shade(color_), this);
            picker.setObjectName(QStringLiteral("customColorDialog"));
            picker.setWindowTitle(QStringLiteral("Vlastná farba"));
            picker.setOption(QColorDialog::DontUseNativeDialog);
            if (picker.exec() != QDialog::Accepted) {
                colorChoice_->setCurrentIndex(currentIndex_);
                return;
            }
            customShade_ = picker.selectedColor();
            colorChoice_->setItemIcon(CustomIndex, swatch(customShade_));
            color_ = qColorToColor(customShade_);
        }
        currentIndex_ = index;
        colorChanged_ = true;
        showColorInSample();
    }

    // The chooser's sample is the only line edit inside a group box.
    void showColorInSample()
    {
        for (QLineEdit *edit : fontPart_->findChildren<QLineEdit *>()) {
            if (qobject_cast<QGroupBox *>(edit->parentWidget())) {
                QPalette pal = edit->palette();
                pal.setColor(QPalette::Text, shade(color_));
                edit->setPalette(pal);
            }
        }
    }

    QFontDialog *fontPart_ = nullptr;
    QComboBox *colorChoice_ = nullptr;
    QHBoxLayout *colorRow_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
    QString shownFamily_;
    TColor color_;
    QColor customShade_ = Qt::white;
    int currentIndex_ = 0;
    bool colorChanged_ = false;
};

} // namespace

FontDialog::FontDialog(QWidget *owner) : Font(designFont()), owner_(owner) {}

QFont FontDialog::designFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

const std::array<TColor, 16> &FontDialog::basicColors()
{
    static const std::array<TColor, 16> colors = {0x00000000, 0x00000080, 0x00008000, 0x00008080,
                                                  0x00800000, 0x00800080, 0x00808000, 0x00808080,
                                                  0x00C0C0C0, 0x000000FF, 0x0000FF00, 0x0000FFFF,
                                                  0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF};
    return colors;
}

void FontDialog::setTestAnswer(Answer answer)
{
    testAnswer() = std::move(answer);
}

bool FontDialog::Execute()
{
    if (testAnswer())
        return testAnswer()(*this);
    FontChooserWindow window(owner_, Font, FontColor);
    const int result = window.exec();
    // Give the keyboard back to the window that asked: without a window manager nobody would.
    if (owner_ && owner_->isVisible())
        owner_->activateWindow();
    if (result != QDialog::Accepted)
        return false;

    // Only the properties the chooser offers change; the chooser's style name would otherwise
    // override the four style flags wherever the font is used later.
    const QFont picked = window.chosenFont();
    QFont font = Font;
    font.setStyleName(QString());
    // A stored face this machine lacks stays stored while the user leaves the face alone: on
    // another machine, or once it is installed, it is the face again.
    const QString name = picked.family().left(MaxFontNameLength);
    if (!name.isEmpty() && window.faceChanged())
        font.setFamily(name);
    if (picked.pointSize() > 0)
        font.setPointSize(picked.pointSize());
    font.setWeight(picked.weight() > QFont::Normal ? QFont::Bold : QFont::Normal);
    font.setItalic(picked.italic());
    font.setUnderline(picked.underline());
    font.setStrikeOut(picked.strikeOut());
    Font = font;
    if (window.colorChanged())
        FontColor = window.chosenColor();
    return true;
}
