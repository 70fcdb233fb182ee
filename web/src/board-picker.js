// The "Add to board" dialog: a name field over the list of boards. Typing
// narrows the list; ↑/↓ move the highlight; Enter takes exactly what is
// highlighted: an existing board, or a new one with the typed name.
import { h } from './dom.js';
import { normalize } from './search.js';

// The choices for a typed name: a "create" choice first unless a board has exactly that name.
export function pickerChoices(boards, typed) {
  const name = typed.trim();
  const key = normalize(name);
  const matching = boards.filter((b) => normalize(b.name).includes(key));
  const exact = matching.some((b) => normalize(b.name) === key);
  return [...(name && !exact ? [{ create: name }] : []), ...matching.map((board) => ({ board }))];
}

// view: { t, boards, onPick({ board } or { create: name }) }; returns the dialog's content.
export function boardPicker(dialog, view) {
  const { t } = view;
  const input = h('input', { type: 'text', class: 'board-name', 'aria-label': t('boardName'), placeholder: t('pickBoard'), autocomplete: 'off' });
  const list = h('ul', { class: 'picker', role: 'listbox' });
  let choices = [];
  let at = 0;
  const pick = (choice) => {
    dialog.close();
    if (choice) view.onPick(choice);
  };
  const draw = () => {
    choices = pickerChoices(view.boards, input.value);
    at = Math.min(at, Math.max(0, choices.length - 1));
    list.replaceChildren(...choices.map((c, i) => h('li', {
      role: 'option', class: i === at ? 'choice on' : 'choice', 'aria-selected': String(i === at),
      onmousedown: (e) => { e.preventDefault(); pick(c); },
    }, c.create ? t('createNamed', { name: c.create }) : c.board.name)));
  };
  input.addEventListener('input', () => { at = 0; draw(); });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      at = Math.max(0, Math.min(choices.length - 1, at + (e.key === 'ArrowDown' ? 1 : -1)));
      draw();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      pick(choices[at] || (input.value.trim() ? null : { create: t('untitled') }));
    }
  });
  draw();
  return { input, list };
}
