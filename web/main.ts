import './styles/theme.css'
import { createApp } from 'vue'
import App from './App.vue'
import { router } from './router'
import { loadWebFonts } from './styles/webFonts'

createApp(App).use(router).mount('#app')
loadWebFonts(__VELMORA_FONT_URL__)
