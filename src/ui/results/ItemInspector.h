#pragma once
// The inspector of one catalogued item: preview, name, availability, the two
// rows of actions and the sections (information, detected signals,
// transcript, other copies and similar images, tags, note, metadata,
// history) in one scrolling column. It lives as long as the row keeps its
// id; its loader holds the state, and the sections are rebuilt from that
// state whenever it changes, while the tag field and the note editor stay
// put so typing is never interrupted.
#include "CatalogRow.h"

#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qm {

class AppState;
class Device;
class InspectorLoader;
class InspectorSource;

class ItemInspector : public QScrollArea {
    Q_OBJECT
public:
    // The files "Quick Look" previews.
    using QuickLook = std::function<void(const QStringList& paths)>;

    ItemInspector(AppState& app, std::shared_ptr<InspectorSource> source, const CatalogRow& row,
                  QWidget* parent = nullptr);
    ~ItemInspector() override;

    InspectorLoader& loader() const { return *loader_; }
    void setQuickLook(QuickLook quickLook) { quickLook_ = std::move(quickLook); }

    // For the tests of the real widget.
    QLineEdit* tagField() const { return tagField_; }
    QPushButton* addTagButton() const { return addTag_; }
    QPlainTextEdit* noteEditor() const { return note_; }
    QPushButton* saveNoteButton() const { return saveNote_; }
    QList<QPushButton*> itemLineButtons() const;
    QStringList chipTexts() const;
    QToolButton* actionButton(const QString& title) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshPreview();
    void refreshAvailability();
    void refreshActions();
    void buildInfo();
    void buildSignals();
    void buildTranscript();
    void buildCopies();
    void buildChips();
    void buildMetadata();
    void buildHistory();
    QWidget* infoRow(const QString& label, const QString& value);
    QWidget* itemLine(const CatalogRow& row, const QString& text);
    QWidget* disclosure(const QString& title, QWidget* content, QSet<QString>& expanded, const QString& key);
    QLabel* heading(const QString& text);
    Device* device(const CatalogRow& row) const;
    std::optional<QString> deviceLabel(const CatalogRow& row) const;
    bool isOnline(const CatalogRow& row) const;

    AppState& app_;
    std::shared_ptr<InspectorSource> source_;
    InspectorLoader* loader_ = nullptr;
    QuickLook quickLook_;

    QWidget* content_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* kindLine_ = nullptr;
    QVBoxLayout* availability_ = nullptr;
    QList<QToolButton*> actions_;
    QVBoxLayout* info_ = nullptr;
    QVBoxLayout* signals_ = nullptr;
    QVBoxLayout* transcript_ = nullptr;
    QVBoxLayout* copies_ = nullptr;
    QWidget* chips_ = nullptr;
    QLineEdit* tagField_ = nullptr;
    QPushButton* addTag_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QPushButton* saveNote_ = nullptr;
    QVBoxLayout* metadata_ = nullptr;
    QVBoxLayout* history_ = nullptr;

    int64_t previewFor_ = -1;         // the row id the preview was made for
    bool previewThumb_ = false;
    QSet<QString> openGroups_;         // metadata groups the user expanded
    QSet<QString> openSegments_;
};

} // namespace qm
