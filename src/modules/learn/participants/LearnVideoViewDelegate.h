#pragma once
// What a participant's tile reports. Every message is optional (empty default body) and names
// the sending tile.

class QWidget;

class LearnVideoViewDelegate
{
public:
    virtual ~LearnVideoViewDelegate() = default;
    virtual void videoOpen(QWidget *view) { (void)view; }
    virtual void videoClose(QWidget *view) { (void)view; }
    virtual void audioOpen(QWidget *view) { (void)view; }
    virtual void audioClose(QWidget *view) { (void)view; }
    virtual void drawlineOpen(QWidget *view) { (void)view; }
    virtual void drawlineClose(QWidget *view) { (void)view; }
    virtual void encourage(QWidget *view) { (void)view; }
    virtual void videoZoomIn(QWidget *view) { (void)view; }
};
