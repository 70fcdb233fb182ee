import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classify, containsCardNumber, isCardNumber, luhnValid } from '../../../web/src/kinds.js';

test('Luhn accepts valid numbers and rejects one-digit changes', () => {
  assert.equal(luhnValid('4111111111111111'), true);
  assert.equal(luhnValid('79927398713'), true);
  assert.equal(luhnValid('4111111111111112'), false);
  assert.equal(luhnValid(''), false);
});

test('card numbers need card length, card separators and a valid check digit', () => {
  const cases = [
    ['4111 1111 1111 1111', true],
    ['4111-1111-1111-1111', true],
    ['5500005555555559', true],
    ['4111 1111 1111 1112', false], // check digit wrong
    ['4111 1111', false], // too short
    ['4111 1111 1111 1111 1111 1', false], // too long
    ['4111.1111.1111.1111', false],
    ['+971 2 444 0000', false],
  ];
  for (const [text, expected] of cases) assert.equal(isCardNumber(text), expected, text);
});

test('each sample copy gets the kind a user would name it', () => {
  const cases = [
    ['https://example.com/quillmar/docs', 'link'],
    ['www.example.org', 'link'],
    ['#1565C0', 'color'],
    ['rgb(21, 101, 192)', 'color'],
    ['+971 2 444 0000', 'phone'],
    ['(555) 123-4567', 'phone'],
    ['مرحبا بكم في Quillmar', 'rtl'],
    ['Quillmar مرحبا', 'text'],
    ['4111 1111 1111 1111', 'card'],
    ['someone@example.com', 'email'],
    ['mailto:someone@example.com', 'email'],
    ['const x = 1;\nfunction f() {\n  return x;\n}', 'code'],
    ['Meeting at 10, bring the notes.', 'text'],
    ['2024', 'text'],
    ['https://example.com and more words', 'text'],
  ];
  for (const [t, kind] of cases) assert.equal(classify({ t }), kind, t);
});

test('images and screenshots are told apart', () => {
  assert.equal(classify({ img: { f: 'a.png' } }), 'image');
  assert.equal(classify({ img: { f: 'a.png' }, shot: true }), 'shot');
});

test('card numbers inside a text: Luhn-valid runs of 13-19 digits with spaces or dashes', () => {
  const cases = [
    ['pay with 4111 1111 1111 1111 please', true],
    ['card: 4111-1111-1111-1111, exp 12/26', true],
    ['5555 5555 5555 4444 2026', true],
    ['order 4111 1111 1111 1112', false],
    ['call +971 2 444 0000', false],
    ['id 12345678901234567890123', false],
    ['x4111111111111111', false],
  ];
  for (const [text, expected] of cases) assert.equal(containsCardNumber(text), expected, text);
});
