#pragma once
// A reward cup assembled from nine pictures (light, cup, stripe, text, five stars). Only the cup
// is placed; nothing in the classroom creates or animates this view.

#include <QWidget>

class NSImageView;

class LearnEncourageView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnEncourageView(QWidget *parent = nullptr);

    NSImageView *cup() const { return m_cup; }
    NSImageView *cupstripe() const { return m_cupstripe; }
    NSImageView *cuptext() const { return m_cuptext; }
    NSImageView *cuplight() const { return m_cuplight; }
    NSImageView *star(int index) const; // 1 to 5

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NSImageView *m_cup;
    NSImageView *m_cupstripe;
    NSImageView *m_cuptext;
    NSImageView *m_cuplight;
    NSImageView *m_stars[5];
};
