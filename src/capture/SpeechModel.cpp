// Whether speech can be transcribed here: the English model's files. Apart
// from the recogniser itself, since the settings ask it without loading the
// content readers.
#include "SpeechTranscriber.h"

#include <QFileInfo>

#ifndef QM_SPEECH_MODEL_DIR
#define QM_SPEECH_MODEL_DIR "/usr/share/pocketsphinx/model/en-us"
#endif

namespace qm {

namespace {

const QString modelDir = QStringLiteral(QM_SPEECH_MODEL_DIR);

} // namespace

QString SpeechTranscriber::acousticModel() { return modelDir + QStringLiteral("/en-us"); }
QString SpeechTranscriber::languageModel() { return modelDir + QStringLiteral("/en-us.lm.bin"); }
QString SpeechTranscriber::dictionary() { return modelDir + QStringLiteral("/cmudict-en-us.dict"); }

bool SpeechTranscriber::isAvailable(const QLocale& locale)
{
    if (locale.language() != QLocale::English && locale.language() != QLocale::C)
        return false;
    return QFileInfo(acousticModel()).isDir() && QFileInfo(languageModel()).isFile()
        && QFileInfo(dictionary()).isFile();
}

} // namespace qm
