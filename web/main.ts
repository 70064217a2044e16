// The theme comes first so its font import heads the style sheet.
import './styles/theme.css'
import { createApp } from 'vue'
import App from './App.vue'
import { router } from './router'

createApp(App).use(router).mount('#app')
