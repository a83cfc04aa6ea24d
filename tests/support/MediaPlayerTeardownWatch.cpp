#include "support/MediaPlayerTeardownWatch.h"

#include <QMediaPlayer>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <gst/gst.h>

#include <utility>

namespace testsupport {

struct MediaPlayerTeardownWatch::State
{
    guint padAdded = 0;
    guint padRemoved = 0;
    mutable QMutex mutex;
    // Back end player objects by address: watched and alive, alive with a decoder seen, destroyed
    // (until a new object at the same address shows a decoder of its own).
    QSet<const void *> live;
    QSet<const void *> decoderUp;
    QSet<const void *> dead;
    // Elements alive that have added a pad: a decoder can come up before its player is watched.
    QSet<GstElement *> withPads;
    int watched = 0;
    int destroyed = 0;
    int withDecoderUp = 0;
    QStringList calls;

    static bool hasHandler(GstElement *element, guint signal, const void *owner)
    {
        return g_signal_handler_find(element, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), signal, 0,
                                     nullptr, nullptr, const_cast<void *>(owner))
               != 0;
    }
    // The first of `owners` that has a handler for `signal` on `element`.
    static const void *handlerOwner(GstElement *element, guint signal, const QSet<const void *> &owners)
    {
        for (const void *owner : owners) {
            if (hasHandler(element, signal, owner))
                return owner;
        }
        return nullptr;
    }

    void markDecoderUp(const void *owner)
    {
        if (!decoderUp.contains(owner)) {
            decoderUp.insert(owner);
            ++withDecoderUp;
        }
    }

    void padEvent(GstElement *element, guint signal, const std::shared_ptr<State> &self)
    {
        QMutexLocker lock(&mutex);
        if (signal == padAdded) {
            if (!withPads.contains(element)) {
                withPads.insert(element);
                g_object_weak_ref(G_OBJECT(element), elementGone, new std::shared_ptr<State>(self));
            }
            if (const void *owner = handlerOwner(element, signal, live))
                markDecoderUp(owner);
            // A decoder connected to a destroyed object's address belongs to a new object there.
            while (const void *reused = handlerOwner(element, signal, dead))
                dead.remove(reused);
        } else if (signal == padRemoved && handlerOwner(element, signal, dead)) {
            calls.append(QStringLiteral("pad-removed on ") + QString::fromUtf8(GST_ELEMENT_NAME(element)));
        }
    }

    static void elementGone(gpointer data, GObject *element)
    {
        auto *state = static_cast<std::shared_ptr<State> *>(data);
        {
            QMutexLocker lock(&(*state)->mutex);
            (*state)->withPads.remove(reinterpret_cast<GstElement *>(element));
        }
        delete state;
    }

    // Starts watching a back end object; false when it is watched already.
    bool add(const void *object)
    {
        QMutexLocker lock(&mutex);
        if (live.contains(object))
            return false;
        live.insert(object);
        dead.remove(object);
        ++watched;
        for (GstElement *element : std::as_const(withPads)) {
            if (hasHandler(element, padAdded, object))
                markDecoderUp(object);
        }
        return true;
    }

    void objectDestroyed(const void *object)
    {
        QMutexLocker lock(&mutex);
        if (!live.remove(object))
            return;
        decoderUp.remove(object);
        dead.insert(object);
        ++destroyed;
    }
};

namespace {

gboolean padHook(GSignalInvocationHint *hint, guint count, const GValue *values, gpointer data)
{
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
        GObject *instance = static_cast<GObject *>(g_value_get_object(&values[0]));
        if (GST_IS_ELEMENT(instance)) {
            const auto &state = *static_cast<std::shared_ptr<MediaPlayerTeardownWatch::State> *>(data);
            state->padEvent(GST_ELEMENT(instance), hint->signal_id, state);
        }
    }
    return TRUE;
}

void releaseState(gpointer data)
{
    delete static_cast<std::shared_ptr<MediaPlayerTeardownWatch::State> *>(data);
}

// Each hook holds the state: a hook running on a streaming thread while the watch goes keeps it
// alive until it returns.
gulong addHook(guint signal, const std::shared_ptr<MediaPlayerTeardownWatch::State> &state)
{
    return g_signal_add_emission_hook(signal, 0, padHook, new std::shared_ptr<MediaPlayerTeardownWatch::State>(state),
                                      releaseState);
}

} // namespace

MediaPlayerTeardownWatch::MediaPlayerTeardownWatch() : m_state(std::make_shared<State>())
{
    gst_init(nullptr, nullptr);
    m_state->padAdded = g_signal_lookup("pad-added", GST_TYPE_ELEMENT);
    m_state->padRemoved = g_signal_lookup("pad-removed", GST_TYPE_ELEMENT);
    m_addedHook = addHook(m_state->padAdded, m_state);
    m_removedHook = addHook(m_state->padRemoved, m_state);
}

MediaPlayerTeardownWatch::~MediaPlayerTeardownWatch()
{
    releaseDecoders();
    g_signal_remove_emission_hook(m_state->padAdded, m_addedHook);
    g_signal_remove_emission_hook(m_state->padRemoved, m_removedHook);
}

int MediaPlayerTeardownWatch::watch(QObject *root)
{
    QList<QMediaPlayer *> players = root->findChildren<QMediaPlayer *>();
    if (auto *player = qobject_cast<QMediaPlayer *>(root))
        players.prepend(player);
    int added = 0;
    for (QMediaPlayer *player : players) {
        for (QObject *child : player->children()) {
            // The back end's player, made with the QMediaPlayer; Qt's handlers carry its address.
            if (qstrcmp(child->metaObject()->className(), "QGstreamerMediaPlayer") != 0)
                continue;
            if (!m_state->add(child))
                continue;
            ++added;
            // Emitted at the start of ~QObject, after the back end's destructor: from here on a
            // call into the object is a call into a destroyed player.
            QObject::connect(
                child, &QObject::destroyed, &m_context,
                [state = m_state](QObject *object) { state->objectDestroyed(object); }, Qt::DirectConnection);
        }
    }
    return added;
}

int MediaPlayerTeardownWatch::holdDecodersRunning()
{
    QMutexLocker lock(&m_state->mutex);
    for (GstElement *element : std::as_const(m_state->withPads)) {
        if (!State::handlerOwner(element, m_state->padAdded, m_state->live))
            continue;
        gst_element_set_locked_state(element, TRUE);
        m_held.append(gst_object_ref(element));
    }
    return int(m_held.size());
}

void MediaPlayerTeardownWatch::releaseDecoders()
{
    for (void *held : std::exchange(m_held, {})) {
        auto *element = static_cast<GstElement *>(held);
        gst_element_set_state(element, GST_STATE_NULL);
        gst_element_set_locked_state(element, FALSE);
        gst_object_unref(element);
    }
}

int MediaPlayerTeardownWatch::watched() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->watched;
}

int MediaPlayerTeardownWatch::destroyed() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->destroyed;
}

int MediaPlayerTeardownWatch::withDecoderUp() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->withDecoderUp;
}

int MediaPlayerTeardownWatch::callsIntoDestroyedPlayers() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->calls.size());
}

QString MediaPlayerTeardownWatch::summary() const
{
    QMutexLocker lock(&m_state->mutex);
    QString line = QStringLiteral("players watched %1, destroyed %2, with a decoder up %3, calls into destroyed %4")
                       .arg(m_state->watched)
                       .arg(m_state->destroyed)
                       .arg(m_state->withDecoderUp)
                       .arg(m_state->calls.size());
    if (!m_state->calls.isEmpty())
        line += QStringLiteral(" (") + m_state->calls.join(QStringLiteral(", ")) + QLatin1Char(')');
    return line;
}

} // namespace testsupport
