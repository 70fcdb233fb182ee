// The page's controller: builds the parts that keep the history, boards, queue and settings
// and answer the native side, and wires them to one another and to the page's two doors
// (window.QM for the native side's messages, the "qm" handler for the page's commands).
import { BoardCommands } from './board-commands.js';
import { Inbox, post } from './bridge.js';
import { Changes } from './changes.js';
import { ClipCommands } from './clip-commands.js';
import { ContextMenu } from './context-menu.js';
import { Dialogs } from './dialogs.js';
import { $ } from './dom.js';
import { Alerts } from './alerts.js';
import { prepareFormats } from './format.js';
import { Keyboard } from './keyboard.js';
import { Listing } from './listing.js';
import { Messages } from './messages.js';
import { Opener } from './opening.js';
import { PageState } from './page-state.js';
import { Pointer } from './pointer.js';
import { PreviewPane } from './preview-pane.js';
import { Screens } from './screens.js';
import { selfCheck } from './self-check.js';
import { offerDesktopShortcuts } from './settings-desktop.js';
import { Tasks } from './tasks.js';
import { Thumbnails } from './thumbs.js';
import { TopBar } from './topbar.js';

export class App {
  mount() {
    const state = new PageState();
    const parts = { state, tasks: new Tasks(), thumbs: new Thumbnails(), alerts: new Alerts(state) };
    parts.dialogs = new Dialogs($('#dialog'));
    parts.menu = new ContextMenu($('#menu'));
    const top = new TopBar({
      onQuery: (text) => parts.listing.setQuery(text),
      onFilter: (name) => parts.listing.setFilter(name),
      onBoard: (id) => parts.boards.show(id),
    });
    parts.listing = new Listing(state, {
      top,
      tasks: parts.tasks,
      thumbs: parts.thumbs,
      view: { onSelect: () => parts.preview.schedule(), toHome: () => parts.screens.toHome() },
    });
    parts.changes = new Changes(state, {
      historyShown: (how) => parts.listing.sourceChanged(how),
      queueShown: () => {
        parts.screens.renderQueue();
        parts.listing.list.refresh();
        parts.preview.schedule();
      },
      languageChanged: () => parts.screens.languageChanged(),
      settingsShown: () => parts.screens.render(),
      openAllNow: () => parts.opener.openAllNow(),
      seen: () => parts.messages.received,
      lastKeyAt: () => parts.keyboard.lastKey,
    });
    parts.openAllNow = () => parts.opener.openAllNow();
    parts.preview = new PreviewPane(parts);
    parts.clips = new ClipCommands(parts);
    parts.boards = new BoardCommands(parts);
    parts.screens = new Screens(parts);
    parts.opener = new Opener(state, {
      listing: parts.listing,
      changes: parts.changes,
      tasks: parts.tasks,
      view: {
        environmentChanged: () => (parts.thumbs.base = state.env.imgBase),
        languageChanged: () => parts.screens.languageChanged(),
        started: () => {
          parts.alerts.started();
          offerDesktopShortcuts(state, parts.alerts, (key, value) => parts.changes.setSetting(key, value));
        },
        opened: () => parts.messages.replay(),
      },
    });
    parts.messages = new Messages(parts);
    parts.keyboard = new Keyboard(parts);
    parts.pointer = new Pointer(parts);
    document.addEventListener('visibilitychange', () => (document.hidden ? this.hidden(parts) : parts.listing.refreshTimes()));
    parts.screens.languageChanged();
    const inbox = new Inbox((msg) => parts.messages.deliver(msg));
    window.QM = {
      receive: (msg) => inbox.receive(msg),
      flush: () => {
        parts.alerts.finishToast();
        parts.opener.openAllNow();
        parts.changes.flush();
      },
      selfCheck,
    };
    post({ cmd: 'ready' });
    // While the native side answers with "init".
    prepareFormats(state.lang);
  }

  hidden({ thumbs, preview }) {
    thumbs.drop();
    preview.clear();
  }
}
